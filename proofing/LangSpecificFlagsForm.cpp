/*
 * Shows up to 32 switches as a check list over one 32-bit value. The constructor ticks the items
 * from the bits, ButtonClick folds the ticks back into Flags, and the caller's value is replaced
 * only when ShowModal returns mrOk. Row i stands for bit i throughout, so the rows must keep the
 * order of Table.Names.
 */
#include "proofing/LangSpecificFlagsForm.h"

#include "foundation/Locale.h"
#include "foundation/Units.h"

#include <QListWidget>

namespace qv {

TLangSpecificFlagsForm::TLangSpecificFlagsForm(const TLangFlagNames& Table, uint32_t InFlags, QWidget* Owner)
    : TStdDlgForm(Owner, 320, 220), Flags(InFlags) {
    ChkLstBx = new QListWidget(this);
    ChkLstBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(8), ScaleToUIFont(304), ScaleToUIFont(172));
    const int32_t CodePage = GetLocaleCodePage(Table.Language);
    for (size_t I = 0; I < Table.Names.size() && I < 32; ++I) {
        const std::u16string Name = CodePageToWide(Table.Names[I], CodePage ? CodePage : 1252);
        auto* Item = new QListWidgetItem(QString::fromUtf16(Name.data(), qsizetype(Name.size())), ChkLstBx);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState((Flags >> I) & 1u ? Qt::Checked : Qt::Unchecked);
    }
}

void TLangSpecificFlagsForm::ButtonClick(QObject* Sender) {
    if (Sender && !IsDlgButton(Sender, 0)) return;
    // Bits past the last item keep their value: with three items, 9 with only item 1 ticked
    // becomes 10.
    for (int I = 0; I < ChkLstBx->count() && I < 32; ++I) {
        const uint32_t Bit = 1u << I;
        if (ChkLstBx->item(I)->checkState() == Qt::Checked) Flags |= Bit;
        else Flags &= ~Bit;
    }
}

bool RunLangSpecificFlagsDialog(const std::string& Caption, const TLangFlagNames& Table, uint32_t& Flags) {
    TLangSpecificFlagsForm F(Table, Flags);
    F.setWindowTitle(QString::fromStdString(Caption));
    if (F.ShowModal() != mrOk) return false;
    Flags = F.Flags;
    return true;
}

} // namespace qv
