#pragma once
// The Hunspell engine: the system's libhunspell, loaded at run time by its
// shared-library name from the system's own library folders only (never from a
// folder a user can write, such as the spellcheck data folder). Five operations:
// open a dictionary (.aff and .dic), close it, check a word, suggest words, free
// a suggestion list. The library is loaded once and kept until the program ends;
// without it Hunspell dictionaries are simply not available.
#include <string>
#include <vector>

namespace qv {

using THunspellHandle = void*;

// Loads the library and finds its five entry points; true when it is usable. A
// library lacking one of them is unloaded again, so a later call tries afresh.
bool LoadHunspellLibrary();
bool HunspellLibraryLoaded();

// The dictionary handle; nullptr when the library is not loaded or the files
// cannot be opened. Paths and words are bytes as the dictionary expects them
// (UTF-8, or its own 8-bit code page).
THunspellHandle HunspellInitialize(const std::string& AffPath, const std::string& DicPath);
void HunspellUninitialize(THunspellHandle Handle);
bool HunspellSpell(THunspellHandle Handle, const std::string& Word);
// The engine's suggestions in its own order (the list is freed here).
std::vector<std::string> HunspellSuggest(THunspellHandle Handle, const std::string& Word);

// Tests: the library file names tried in the system folders (an empty list or a
// missing name acts as a machine without Hunspell); nullptr puts back the real ones.
void SetHunspellLibraryNames(const std::vector<std::string>* Names);
// Tests: forgets the loaded library (it is unloaded).
void UnloadHunspellLibrary();

} // namespace qv
