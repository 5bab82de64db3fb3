#pragma once

#include <string>

#include "afm/ReadStatus.h"

namespace vanmoro {

// The texts of the main form's status bar and message boxes, in the
// Windows-1252 code page.

// "scan.000 : image de 512 x 512 points" for the file at path.
std::string OpenedText(const std::string& path, unsigned width, unsigned height);
// Why the file at path was refused, in a sentence; a file that did not open
// also says the system's reason (systemError, an errno value; 0 when none).
std::string RefusedText(const std::string& path, afm::ReadStatus why, int systemError);
// The outcome of "Enregistrer sous...": where the file went and how many
// heights had to be held within the 16-bit range, or why nothing was written.
std::string SavedText(const std::string& path, unsigned clipped);
std::string NotSavedText(const std::string& path, const std::string& reason);
// Before a file of that name is replaced; when the user would not; when
// the name is that of a file the form opened, which is never written over.
std::string ReplaceQuestionText(const std::string& path);
std::string NotReplacedText(const std::string& path);
std::string OpenedFileRefusedText(const std::string& path);

}  // namespace vanmoro
