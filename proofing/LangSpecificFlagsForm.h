#pragma once
// A check list of per-language switches (the bits of one 32-bit value), used by
// the AutoCorrect options.
#include "foundation/BaseForm.h"

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;

namespace qv {

// The switch names of one language, bit i named by Names[i].
struct TLangFlagNames {
    uint32_t Language = 0;
    std::vector<std::string> Names;
};

class TLangSpecificFlagsForm : public TStdDlgForm {
    Q_OBJECT
public:
    TLangSpecificFlagsForm(const TLangFlagNames& Table, uint32_t Flags, QWidget* Owner = nullptr);
    QListWidget* ChkLstBx;
    uint32_t Flags;
    void ButtonClick(QObject* Sender) override;
};

// True on OK (Flags then has bit i set from item i, the other bits kept).
bool RunLangSpecificFlagsDialog(const std::string& Caption, const TLangFlagNames& Table, uint32_t& Flags);

} // namespace qv
