// Edit kind 28: a new bookmark over the selection. The least form the bookmark
// commands need: the name is taken as given (the command makes it valid), a
// bookmark of the same name elsewhere is moved here, and the bookmark covers the
// selection's first range, or stands at the caret.
#include "document/Doc.h"
#include "document/EditEntry.h"
#include "document/Editing.h"
#include "document/Fields.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

void AddBookmarkKind(TEditCall& Call) {
    TDoc& Doc = Call.Doc;
    const AnsiString& Name = Call.Arg<AnsiString>(0);
    if (Name.empty()) return;
    Doc.RebuildFieldIndex();
    TDocRange R = Doc.HasSelection() ? *Doc.Selection->GetRange(0) : TDocRange{Doc.Caret, Doc.Caret};
    if (!Doc.Par(R.Start.Par) || !Doc.Par(R.End.Par)) return;
    // Marks stand in front of a character: a range over a paragraph mark ends before it.
    R.Start.Offset = std::clamp(R.Start.Offset, 0, Doc.ParLength(R.Start.Par) - 1);
    R.End.Offset = std::clamp(R.End.Offset, 0, Doc.ParLength(R.End.Par) - 1);
    if (ComparePos(R.End, R.Start) < 0) R.End = R.Start;
    if (TField* Old = Doc.FindBookmark(Name)) {
        Doc.RemoveField(Old);
        Doc.RebuildFieldIndex();
    }
    auto Bookmark = std::make_unique<TField>(fkBookmark);
    Bookmark->CodeText = AnsiToWide(Name);
    Doc.WrapRangeInField(std::move(Bookmark), R.Start.Par, R.Start.Offset, R.End.Par, R.End.Offset);
    Doc.RebuildFieldIndex();
}

} // namespace

void RegisterBookmarkEditKinds() { RegisterEditKind(28, AddBookmarkKind); }

} // namespace qv
