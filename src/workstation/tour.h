// The tour: every built window of the module opened in turn after its
// creation handler has run, pictured and closed again, for review and the
// README's screenshots.
#pragma once
#include <iosfwd>
#include <string>

namespace lum {

class TMainWindow;
class TModuleLibrary;

// Opens each built window of `module` in `window`, saves a picture of it as
// DIR/<menu number>.png and one of the main window as DIR/workstation.png,
// and reports each on `out`. Message boxes are written to `out` instead of
// shown (questions answered No/Cancel). A window fails when Entry opens
// nothing, an error box appears while it opens, or its picture cannot be
// saved. Returns the number of failures.
int RunTour(TMainWindow& window, const TModuleLibrary& module, const std::string& dir, std::ostream& out);

}  // namespace lum
