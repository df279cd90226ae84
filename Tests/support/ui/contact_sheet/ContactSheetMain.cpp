// korvel_ui_contact_sheet TESTS_FOLDER OUT.png: every 1.0 snapshot reference, both themes,
// labelled, in one picture.

#include <iostream>

#include "support/ui/ContactSheet.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/Snapshot.h"

int main (int argc, char** argv)
{
    // Status 2 means the command line was wrong; status 1 further down means a null sheet or a
    // failed write, so a calling script can tell them apart.
    if (argc != 3)
    {
        std::cerr << "usage: korvel_ui_contact_sheet TESTS_FOLDER OUT.png\n";
        return 2;
    }
    // Declared before the sheet, so it exists before any image is made and, as locals are
    // destroyed in reverse order, outlives them.
    Korvel::Testing::HeadlessGui gui;
    const auto sheet = Korvel::Testing::makeContactSheet (juce::File (juce::String (argv[1])));
    if (sheet.isNull())
    {
        std::cerr << "no 1.0 references below " << argv[1] << "\n";
        return 1;
    }
    const juce::File out { juce::String (argv[2]) };
    if (! Korvel::Testing::writePng (sheet, out))
    {
        std::cerr << "could not write " << argv[2] << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << " (" << sheet.getWidth() << " x " << sheet.getHeight() << ")\n";
    return 0;
}
