// The catalogue of the SQL texts the module and the host send through the
// SQL services (6900 queries, 6901 statement batches).
//
// Every text is made by a builder function of this library, and the same
// builders feed the catalogue: each entry calls its builder once per variant
// with the marks below in place of the values that carry rights. The
// middleware turns the entries into its registry of statement shapes (which
// statements may run, which windows send them, and which of their values
// hold a project, an account, a holder, a branch or an operator code). A
// text built here and the shape registered for it therefore cannot drift
// apart.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lum::sqltexts {

// What a value of a statement stands for, as far as rights go.
enum class Role : std::uint8_t {
  None,         // any other value
  Project,      // a project id: the operator's project rights
  Account,      // an account id (l_workgroup_id): the operator's account rights
  Holder,       // a holder id (vc_stockholder_id): the rights on the holder's account
  Branch,       // a branch id: the operator's own branch
  Operator,     // an operator code: an operator of the operator's branch
  Self,         // an operator code that must be the signed-on operator's own
  ProjectList,  // a text of comma-separated project ids: each one a Project
};

// The values the catalogue passes to a builder where a value carries a role.
// No real id is this large, so a mark found in a built text says which role
// the value in its place has.
namespace mark {
inline constexpr std::int32_t kProject = 970000001;
inline constexpr std::int32_t kAccount = 970000002;
inline constexpr std::int32_t kBranch = 970000003;
inline constexpr std::int32_t kOperator = 970000004;
inline constexpr std::int32_t kSelf = 970000005;
inline constexpr const char* kHolder = "970000006";
// kProject as text, for builders that take ids as text.
inline constexpr const char* kProjectText = "970000001";
inline constexpr const char* kAccountText = "970000002";
}  // namespace mark

// One builder of the catalogue.
struct Entry {
  std::string name;                 // area.window.what, for the logs and the docs
  std::vector<std::int32_t> menus;  // menu numbers of the windows that send it; empty for
                                    // texts sent before any window opens (sign-on loaders)
                                    // and for the batch framing, which every operator may run
  std::vector<std::string> texts;   // the builder's text for each of its variants, with marks
};

// Every entry of every area, built once on first use. Thread-safe.
const std::vector<Entry>& Catalogue();

// The areas' contributions (one per source file of builders).
void AddFramingTexts(std::vector<Entry>& out);
void AddHostTexts(std::vector<Entry>& out);
void AddRefdataTexts(std::vector<Entry>& out);
void AddCashTexts(std::vector<Entry>& out);
void AddPositionTexts(std::vector<Entry>& out);
void AddReviewTexts(std::vector<Entry>& out);
void AddCommonTexts(std::vector<Entry>& out);

}  // namespace lum::sqltexts
