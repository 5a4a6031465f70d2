/*
 * Fills the service hooks of the file, format, edit and shared-dialog modules with functions that
 * open the section dialogs, so those modules can run them without including the panels. Most hooks
 * just pass the document on. The exceptions are the painter of the page-number preview, the paper
 * name lookup and the numbered document command. The hooks capture nothing and look up the current
 * document, where they need it, at the time of the call.
 */
#include "panels/SectionDialogs.h"

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "commands/FormatCommandServices.h"
#include "document/Doc.h"
#include "foundation/PageNumForm.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/SharedDialogs.h"
#include "panels/ColumnEditForm.h"
#include "panels/NoteForms.h"
#include "panels/PageFormatForm.h"
#include "panels/PageSetupLogic.h"
#include "panels/SectionReport.h"
#include "foundation/Units.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

namespace qv {

void InstallSectionDialogs() {
    FileCommandServices().RunPageFormatDialog = [](TDoc& Doc) { return RunPageFormatDialog(Doc); };
    FormatCommandServices().RunColumnsDialog = [](TDoc& Doc) { return RunColumnsDialog(Doc); };
    FormatCommandServices().RunPageNumberFormatDialog = [](TDoc& Doc) { return RunPageNumberFormatCommand(Doc); };
    EditCommandServices().RunNoteCommand = [](TDoc& Doc, bool OptionsMode) { RunNoteCommand(Doc, OptionsMode); };
    // The Insert Page Numbers dialog: its page picture and its way to the format dialog.
    TPageNumForm::PreviewPainter() = [](QPainter& Painter, const QRect& Rect, const TPageNumberPlacement& Placement) {
        if (Rect.width() <= 0 || Rect.height() <= 0) return;
        TPageParams Params{};
        InitPageParams(Params);
        // Without a document the preview shows the default page; with one it shows the page at the
        // caret.
        if (TDoc* Doc = CurrentDoc()) Doc->GetCaretPageParams(Params);
        // Inside and outside numbers show on facing pages.
        if (Placement.Alignment >= 3) Params.MirrorMargins = 1;
        TServiceBitmap Bitmap(Rect.width(), Rect.height());
        Bitmap.AllocateBits();
        const QColor Face = QPalette().color(QPalette::Button);
        const TColor Back = RGB(Face.red(), Face.green(), Face.blue());
        Bitmap.FillArea(0, 0, Bitmap.Width, Bitmap.Height, Back);
        PaintPageSetupPreview(Bitmap, TRect{0, 0, Rect.width(), Rect.height()}, Params, ppfFrame, 0, &Placement, nullptr, Back);
        // The QImage uses the bitmap's pixels without copying them, so it must be drawn before
        // Bitmap goes out of scope.
        Painter.drawImage(Rect.topLeft(), QImage(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width,
                                                 Bitmap.Height, Bitmap.Width * 4, QImage::Format_RGB32));
    };
    // The Sections report names a size by the paper-format table ("custom" otherwise).
    SectionReportHooks().PaperFormatName = [](int32_t Width, int32_t Height, bool Landscape) {
        // An unlisted size gives an empty name, which the report takes as custom.
        const int Row = FindPaperSize(Width, Height);
        return Row == CustomPaperSize ? std::string() : PaperSizeDisplayName(Row, Landscape);
    };
    SharedDialogServices().RunDocumentCommand = [](int32_t Id) {
        TDoc* Doc = CurrentDoc();
        // False tells the caller that nothing ran: there is no document, or the id is not the one
        // served here.
        if (!Doc || Id != 15700) return false;
        return RunPageNumberFormatCommand(*Doc);
    };
}

} // namespace qv
