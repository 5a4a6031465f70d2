#pragma once
// The Hyperlink dialog: makes a hyperlink over the selection or over new display
// text, or changes an existing one. The target is checked only as text (and, for
// a file chosen in the file dialog, by its existence): nothing typed here is
// opened or run.
#include "foundation/BaseForm.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qv {

class TDoc;
class TEditW;
class TField;
class TOpenDialog;

// What the dialog asks of the rest of the program (installed at start-up).
struct THyperlinkFormServices {
    // The bookmark chooser on a document; true with the chosen name.
    std::function<bool(TDoc& Doc, std::string& Name)> ChooseBookmark;
    // The main window's document open dialog.
    std::function<TOpenDialog*()> DocumentOpenDialog;
    // The open documents (a file chosen for its bookmarks may be one of them).
    std::function<std::vector<TDoc*>()> OpenDocuments;
};
THyperlinkFormServices& HyperlinkFormServices();

// The file last used for "Book&mark from another document..." (this run only).
std::string& HyperlinkOtherDocument();

class THyperlinkForm : public TStdDlgForm {
    Q_OBJECT
public:
    // CommandId 4540 inserts, 4541 edits the first hyperlink touching the selection.
    THyperlinkForm(TDoc& Doc, int32_t CommandId, QWidget* Owner = nullptr);

    TEditW* TextEdt;
    TEditW* TipEdt;
    TEditW* TargetEdt;
    QLabel* HintLbl;
    QPushButton* FileBtn;
    QPushButton* BookmarkBtn;
    QPushButton* Bookmark2Btn;
    QCheckBox* RelPathChkBx;
    QPushButton* RmvBtn;

    TField* Link = nullptr;          // the hyperlink being edited
    bool HadSelection = false;
    bool TextLocked = false;
    bool SelectedAddress = false;    // the dialog selected an address found at the caret

    void ChooseFileBtnClick();
    void BookmarkBtnClick();
    void Bookmark2BtnClick();
    void RelPathChkBxClick();
    void RmvBtnClick();
    void ButtonClick(QObject* Sender) override;
    // Cancel: an address the dialog selected gives the caret back at its end.
    void Cancelled();
    // The target as stored: relative to the active document's folder when the
    // option is on and the document has a file.
    std::string TargetPath(const std::string& File) const;

private:
    TDoc& FDoc;
    bool Confirm();
};

// Runs the dialog modally for the command (4540 or 4541).
void ShowHyperlinkDialog(TDoc& Doc, int32_t CommandId);
// Types Text over the result of the hyperlink, keeping its formatting, chained to
// the edit before it.
void ApplyHyperlinkDisplayText(TDoc& Doc, TField& Link, const WideString& Text);

} // namespace qv
