#pragma once
// Forward declarations of the document model, so that headers of other layers can
// name its classes without pulling in their definitions.

namespace qv {

struct TCharFormat;
struct TParFormat;
struct TDocPos;
struct TDocRange;
struct TDocSpan;
struct TPageParams;
struct TSectionFormat;
struct TNoteSettings;
struct TListLevel;
struct TDocProps;
struct TWrapContext;

class TReferenced;
class TPar;
class TCompoundFragment;
class TSection;
class TAutoList;
class TField;
class TStyle;
class TStyleList;
class TShape;
class TShapeProps;
class TDocGraphic;
class TTableRow;
struct TRowFormatBlock;
struct TRowFormatRequest;
struct TMergeCheckResult;
class TDoc;
class TOperation;
class TSubOperation;
class TPostActions;
class TFormatStyleListInfo;
class TExpressionCalculator;

// Owned by other layers; the model only holds pointers to them.
class TLine;
class TBox;
class TDocForm;

} // namespace qv
