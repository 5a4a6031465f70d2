#include "shell/LinkFollowing.h"

#include "document/Doc.h"
#include "document/Fields.h"
#include "files/DocFormats.h"
#include "foundation/Links.h"
#include "foundation/Locale.h"
#include "foundation/MsgBox.h"
#include "layout/DocFormMouse.h"
#include "shell/DocDisp.h"

namespace qv {

namespace {

constexpr uint8_t OpenFileQuestion = 15;   // optional message: "Opening %s ... Would you like to open this file?"

} // namespace

void FollowHyperlinkField(TDoc& Doc, TField& Field) {
    if (Field.Kind != fkField || Field.FieldType != ftHyperlink) return;
    Doc.FollowHyperlink(Field);
}

void ConnectLinksToShell() {
    TLinkServices& S = LinkServices();
    S.ActivateOpenDocument = [](const std::string& FileName) {
        TDocDispatcher* D = DocDispatcher();
        TDoc* Doc = D ? D->FindDoc(FileName, true) : nullptr;
        if (!Doc) return false;
        D->ActivateDoc(*Doc);
        return true;
    };
    S.OpenAsDocument = [](const std::string& FileName) {
        TDocDispatcher* D = DocDispatcher();
        return D && D->OpenDoc(FileName, dfDetect, 0);
    };
    // Local files open only after a Yes; No is the default answer.
    S.ConfirmOpenFile = [](const std::string& Message) {
        MessageDlgInfo.DefaultButton = mbNo;
        return ShowOptionalMessageBox(Message, mkWarning, OpenFileQuestion) == mrYes;
    };
    S.ShowError = [](const std::string& Message) { ShowErrorBox(Message); };
    // A link to a bookmark of another document goes on there once it is open.
    SetHyperlinkDocFinder([](const std::string& FileName) -> TDoc* {
        TDocDispatcher* D = DocDispatcher();
        return D ? D->FindDoc(FileName, true) : nullptr;
    });
    TDocFormMouseHooks& H = DocFormMouseHooks();
    H.OpenAddress = [](const std::string& Address) { OpenHyperlink(Address); };
    H.FollowLink = [](TDoc& Doc, TField* Field) {
        if (Field) FollowHyperlinkField(Doc, *Field);
    };
}

void DisconnectLinksFromShell() {
    TLinkServices& S = LinkServices();
    S.ActivateOpenDocument = nullptr;
    S.OpenAsDocument = nullptr;
    S.ConfirmOpenFile = nullptr;
    S.ShowError = nullptr;
    SetHyperlinkDocFinder(nullptr);
    DocFormMouseHooks().OpenAddress = nullptr;
    DocFormMouseHooks().FollowLink = nullptr;
}

} // namespace qv
