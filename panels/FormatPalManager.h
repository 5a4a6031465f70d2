#pragma once
// The Format Palette pane's operations (pane 9 of the Control Board): adding,
// editing, deleting, reordering, applying and loading entries into the Format
// Brush, and the commands 15800-15835 that run them. The operations work on the
// palette store (panels/FormatPalette.h) and the highlighted item; the pane's
// widget (panels/FormatPalPane.h) only shows them. Items are numbered from 0;
// item k is the store's entry k + 1.
#include "document/Formats.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TFormatPalManager {
public:
    // The highlighted item, -1 when none.
    int32_t Selected = -1;
    // The item the commands act on, as the pane shows it: the highlighted one,
    // the first when none is (the last when it lies past the end); -1 only when
    // the palette is empty.
    int32_t Highlighted();
    // Asked to show the palette again (the pane rebuilds its list).
    std::function<void()> OnChange;
    // Asked to repaint the list only.
    std::function<void()> OnRepaint;

    // Adds an entry "Format %d" with the character format (none: all unset),
    // highlights it; answers its item.
    int32_t AddFormat(const TCharFormat* Format);
    // 15811 font, 15812 paragraph, 15813 name, 15814 hot key of the highlighted item.
    void EditFormat(int32_t Command);
    void DeleteFormat();
    void RestoreDefault();
    void MoveFormat(int32_t Step);
    void ApplyFormat(int32_t Item);
    void LoadFormatIntoBrush(int32_t Item);
    // A palette hot key: applies the entry when the document has a selection and
    // the Format Brush is off, else loads it into the brush. False when no entry
    // has the key.
    bool RunHotKey(uint32_t Key);
    // Shows the message of the first rule the name breaks; true when it breaks none.
    bool ValidateFormatName(const std::string& Name, int32_t Item) const;

    // The pane's commands (15800-15835 and 15811-15814).
    bool CommandEnabled(int32_t Id);
    void RunCommand(int32_t Id);

    void Changed();
};

TFormatPalManager& FormatPalManager();

// The palette's hooks into the options, the hot keys, the command group and the
// shut-down; run by the program's start-up.
void InstallFormatPalette();

} // namespace qv
