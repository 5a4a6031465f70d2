#pragma once

namespace qv {
// New text, and text whose font a file does not name, is Times New Roman once
// the shared fonts exist; before that (headless tools) entry 0 stays. Called by
// the engine's start and again by the program's start-up once it has made the
// fonts, as the engine can start first (the install routines register edit kinds).
void TakeDefaultFontFromFontManager();
} // namespace qv
