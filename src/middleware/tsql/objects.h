// The objects (tables, views, the password procedure) a batch names, and the
// allow-list of the objects each SQL service may read and write.
#pragma once
#include <string>
#include <vector>

#include "middleware/tsql/ast.h"

namespace lum::tsql {

// The two SQL services: 6900 answers a query, 6901 runs a statement batch.
enum class Service { Query, Statement };

struct ObjectUse {
  std::string name;  // "db..name" lower-case for db..t and db.dbo.t; any other form as written, lower-case
  bool write = false;  // target of an insert, update or delete
};

// Every object `batch` names, in order of appearance, repeats included.
std::vector<ObjectUse> ObjectsOf(const Batch& batch);

// One object of the allow-list. The list holds exactly the objects the
// module's texts name, with what they do to each; a new text that needs
// another object extends it on purpose.
struct AllowedObject {
  const char* name;       // "db..name", lower-case
  bool read;              // some text reads it
  bool queryWrites;       // some query text (6900) writes it
  bool statementWrites;   // some statement batch (6901) writes it
};
const std::vector<AllowedObject>& AllowedObjects();

// The first use in `uses` that `service` may not make, or nullptr when every
// one is allowed.
const ObjectUse* FirstRefused(const std::vector<ObjectUse>& uses, Service service);

}  // namespace lum::tsql
