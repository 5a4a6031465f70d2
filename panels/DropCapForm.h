#pragma once
// The Drop Cap dialog: position (none, dropped, in the margin), lines to drop,
// distance from the text and font of new or selected drop caps. Values on which
// the selected drop caps differ come in unset (lines 0x80, distance 0x8000),
// show as empty boxes and go back unset when the user leaves them alone.
#include "foundation/BaseForm.h"

#include <array>
#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qv {

class TValEdit;
class TUpDownEdit;

// The first four bytes of a drop-cap record: position, lines, distance (twips).
struct TDropCapRequest {
    uint8_t Position = 1;        // 0 none, 1 dropped, 2 in the margin
    uint8_t Lines = 3;           // 1..10; 0x80 unset
    int16_t Distance = 0;        // twips; -32768 (0x8000) unset
    uint8_t Extra = 0;           // passed through
    std::array<uint8_t, 4> Bytes() const;
    static TDropCapRequest FromBytes(const uint8_t* Bytes);
};

constexpr uint8_t DropCapKeepByte = 0x80;
constexpr int16_t DropCapKeepDistance = -32768;

class TDropCapPosition;

class TDropCapForm : public TStdDlgForm {
    Q_OBJECT
public:
    TDropCapForm(const TDropCapRequest& Request, const std::string& FontName, QWidget* Owner = nullptr);

    std::array<TDropCapPosition*, 3> PosBoxes{};
    std::array<QLabel*, 3> PosLabels{};
    TUpDownEdit* LineEdt;
    TUpDownEdit* DistEdt;
    QComboBox* FntBx;

    // The two number boxes as plain line edits (what the user types into).
    QLineEdit* LinesBox() const;
    QLineEdit* DistanceBox() const;

    uint8_t Position() const { return FPosition; }
    void SetPosition(uint8_t Position);
    // The request and font name as the dialog leaves them ("" for the current font).
    TDropCapRequest Request() const;
    std::string FontName() const;
    void ButtonClick(QObject* Sender) override;

private:
    TDropCapRequest FRequest;
    uint8_t FPosition = 1;
};

// Runs the dialog modally; true on OK with the request and font name written.
bool RunDropCapDialog(TDropCapRequest& Request, std::string& FontName);

} // namespace qv
