#pragma once

// Writes the instructions page (resource 131) to `pagePath` and its logo picture (resource 132)
// as "brenwick_logo.gif" in the same directory, both created anew. Stops at the first file
// that cannot be created or written and returns false; what was written before stays.
[[nodiscard]] bool WriteInstructionFiles(const char* pagePath);
