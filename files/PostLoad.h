#pragma once
// The repairs every load ends with, so that the rest of the program sees one
// model whatever format the document came from: picture bullets, marker
// bookmarks, bookmark name clashes, styles, lists and note references.
#include <string>
#include <vector>

namespace qv {

class TDocReader;
class TDoc;

void RunPostLoadFixUps(TDocReader& Reader);

void ApplyPictureBullets(TDocReader& Reader);
void ReadDocMarkers(TDocReader& Reader);
// Renames the loaded document's bookmarks whose names the target document has.
void RenameClashingBookmarks(TDoc& Doc, const std::vector<std::string>& TargetNames);
void RemoveShapeFields(TDocReader& Reader);
void FixStylesAfterLoad(TDocReader& Reader);
void MergeParagraphLists(TDocReader& Reader);
void FixListLevels(TDoc& Doc);
void ApplyNoteReferenceStyles(TDocReader& Reader);

} // namespace qv
