#pragma once

// The resource archive the build draws (Korvel.rsc, the traces, the audio), linked into the
// installed-data folder of the run's temporary user folders, as beside an installed plug-in.
// Call it once the test environments are set up (from a fixture, not a static initialiser):
// the installed-data folder is then the one the run keeps.

namespace Korvel::Testing
{
void linkBuiltResources();

// A fixture member that links them first.
struct BuiltResourcesLinked
{
    BuiltResourcesLinked() { linkBuiltResources(); }
};
} // namespace Korvel::Testing
