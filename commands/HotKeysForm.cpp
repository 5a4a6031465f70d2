/*
 * Runs the dialog in which a user changes hot keys, and the list window that shows the keys in
 * force. Choosing a category refills the command list and two parallel vectors, and choosing a row
 * there reads its keys afresh from the shared hot-key manager. Assign, Remove and Restore write
 * straight into that manager and then repeat the row refresh, so the dialog holds no edits of its
 * own. What makes Cancel possible is a guard object that copies the override block and the complex
 * lists before the dialog opens and puts them back unless the result was OK. The system-wide key
 * is unregistered before the copy is taken and registered again when the guard is destroyed.
 */
#include "commands/HotKeysForm.h"

#include "commands/ColorPalForm.h"
#include "commands/HotKeyControlsW.h"
#include "commands/HotKeyForm.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarImages.h"
#include "document/Services.h"
#include "foundation/Colors.h"
#include "foundation/CommonDlg.h"
#include "foundation/FontManager.h"
#include "foundation/MsgBox.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/Dib.h"
#include "platform/Locale.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <set>

namespace qv {

// When set, this runs in place of ShowModal, and its return value is taken as the dialog result:
// mrOk keeps the changes, other values roll them back.
std::function<int(THotKeysFrm&)> HotKeysDialogScript;
// Stands in for ShowModal of the list window in the same way, but its return value is not used.
std::function<int(TAssignedHotKeysForm&)> AssignedHotKeysScript;

// The hooks live in a function-local static, built on the first call, so a unit may install its
// hook during start-up whatever the order of initialisation.
THotKeysDialogHooks& HotKeysDialogHooks() {
    static THotKeysDialogHooks Hooks;
    return Hooks;
}

namespace {

constexpr int32_t HksCommandHeight = 30;
// Marks the automatic colour in RowValues, where it is kept as a signed number; the painter swaps
// it for a visible colour.
constexpr uint32_t HksAuto = 0xFF000000u;

// Program text is held as Windows-1252 bytes and Qt wants UTF-16, so text from the manager passes
// through here before it is shown or compared.
QString HksText(const std::string& Text) { return QString::fromStdU16String(Cp1252ToWide(Text)); }
std::string HksAnsi(const QString& Text) { return WideToCp1252(Text.toStdU16String()); }

// Puts the arguments in place of "%s" from left to right. Inserted text is not scanned again, so a
// hint that itself contains "%s" cannot use up the next argument. Once the arguments run out, a
// further "%s" is copied as it stands.
std::string HksFill(const std::string& Pattern, std::initializer_list<std::string> Arguments) {
    std::string Out;
    auto Next = Arguments.begin();
    for (size_t I = 0; I < Pattern.size(); ++I) {
        if (Pattern[I] == '%' && I + 1 < Pattern.size() && Pattern[I + 1] == 's' && Next != Arguments.end()) {
            Out += *Next++;
            ++I;
        } else {
            Out += Pattern[I];
        }
    }
    return Out;
}

// Red is in the lowest byte and blue in the third, the reverse of Qt's own packed order: 0x0000FF
// gives pure red. The top byte is ignored.
QColor HksColor(uint32_t C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

// Text shortened with "..." (trailing blanks taken off first) to fit Width.
QString HksElide(const QFontMetrics& Metrics, const QString& Text, int Width) {
    if (Metrics.horizontalAdvance(Text) <= Width) return Text;
    QString Cut = Text;
    while (!Cut.isEmpty()) {
        // One character goes per pass, then the blanks this uncovers, so that "Font Size" is cut
        // to "Font..." and not "Font ...".
        Cut.chop(1);
        while (!Cut.isEmpty() && Cut.back().isSpace()) Cut.chop(1);
        if (Metrics.horizontalAdvance(Cut + QStringLiteral("...")) <= Width) return Cut + QStringLiteral("...");
    }
    // Reached when not even one character fits beside the dots; the dots are returned even if they
    // are wider than Width.
    return QStringLiteral("...");
}

// The size in points of a value in half-points, decimals only when needed.
std::string HksPoints(int32_t HalfPoints) {
    // 24 gives "12"; 21 is odd, so 21 / 2 = 10 is followed by the locale's separator and a 5:
    // "10.5" or "10,5". A fraction other than one half cannot occur, since the unit is half a
    // point.
    char Buffer[32];
    if (HalfPoints % 2 == 0) std::snprintf(Buffer, sizeof Buffer, "%d", HalfPoints / 2);
    else std::snprintf(Buffer, sizeof Buffer, "%d%c5", HalfPoints / 2, LocaleDecimalSeparator());
    return Buffer;
}

// Returns a null image for a command without a picture, or when the image strip is empty; the
// caller tests isNull and leaves the box blank.
QImage HksCommandPicture(int32_t Command) {
    const int32_t Index = ToolbarImageIndex(Command);
    if (Index <= 0 || ToolbarImageStrip().Empty()) return QImage();
    TDib Cell;
    GetToolbarImageByIndex(Index, Cell);
    QImage Image(Cell.Width, Cell.Height, QImage::Format_ARGB32);
    // The alpha byte is forced to 0xFF on each pixel because the target format is ARGB32, where an
    // alpha of zero would make the pixel invisible.
    for (int Y = 0; Y < Cell.Height; ++Y)
        for (int X = 0; X < Cell.Width; ++X) Image.setPixel(X, Y, 0xFF000000u | Cell.PixelColor(X, Y));
    return Image;
}

// The flag is the second member of the pairs from AssignedHotKeyItems, stored in the item by
// TAssignedHotKeysForm::Fill.
bool HksIsBold(const QModelIndex& Index) { return Index.data(Qt::UserRole).toInt() == 1; }

// "Categories:": the "All Commands" item is taller and carries a separator line
// above its text, which parts the categories from "All Commands" and the values.
class THksCategoryDelegate : public QStyledItemDelegate {
public:
    // The form is passed as the Qt parent and so deletes the delegate; an item view does not take
    // ownership of the one it is given.
    THksCategoryDelegate(THotKeysFrm* Form) : QStyledItemDelegate(Form), FForm(Form) {}
    // The 12 extra units of the "All Commands" row hold the separator. paint relies on the other
    // 13 being the text line, so the two numbers must change together with it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& Index) const override {
        return QSize(10, ScaleToUIFont(Index.row() == FForm->AllCommandsIndex ? 25 : 13));
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QRect R = Option.rect;
        const int Line = ScaleToUIFont(13);
        // The text sits on the bottom line of the row. QRect::bottom() is the last pixel inside,
        // hence the + 1: at scale 1, a row with top 100 and height 25 has bottom 124, so the text
        // starts at 124 + 1 - 13 = 112 and the separator at 106 stays clear of it.
        const QRect TextRect(R.left(), R.bottom() + 1 - Line, R.width(), Line);
        Painter->fillRect(R, Option.palette.base());
        if (Index.row() == FForm->AllCommandsIndex) {
            const int Inset = ScaleToUIFont(3);
            Painter->fillRect(QRect(R.left() + Inset, R.top() + ScaleToUIFont(6), R.width() - 2 * Inset, ScaleToUIFont(2)),
                              QColor(192, 192, 192));
        }
        const bool Selected = Option.state & QStyle::State_Selected;
        // Only the text line is highlighted, which keeps the separator out of the selection.
        if (Selected) Painter->fillRect(TextRect, Option.palette.highlight());
        Painter->setPen(Selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
        Painter->drawText(TextRect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Index.data().toString());
    }

private:
    THotKeysFrm* FForm;
};

// "Commands:": pictures and hints of commands, fonts with a sample, sizes, and
// colours with a swatch.
class THksCommandDelegate : public QStyledItemDelegate {
public:
    THksCommandDelegate(THotKeysFrm* Form) : QStyledItemDelegate(Form), FForm(Form) {}
    // One height for all rows, which setUniformItemSizes(true) in the dialog's constructor depends
    // on: the view measures one item and uses the result for the rest.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(10, ScaleToUIFont(HksCommandHeight));
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QRect R = Option.rect;
        const bool Selected = Option.state & QStyle::State_Selected;
        // Font and pen are changed below and the painter is shared with the other rows, so its
        // state is saved here and restored at the end.
        Painter->save();
        Painter->fillRect(R, Selected ? QColor(168, 204, 241) : QColor(Qt::white));
        Painter->setPen(Qt::black);
        const QString Text = Index.data().toString();
        const int Row = Index.row();
        // The selected category, not the row, decides the layout: -1 for commands, 0 for fonts, 1
        // for sizes, 2 and 3 for the two colour lists.
        const int Kind = FForm->ComplexKind();
        const QFontMetrics Metrics(Option.font);
        Painter->setFont(Option.font);
        if (Kind < 0) {
            const int Box = R.height() - 4;
            const QRect BoxRect(R.left() + 2, R.top() + 2, Box, Box);
            Painter->fillRect(BoxRect, Qt::white);
            // AddRow puts the item into the list before it extends RowCommands, so the row number
            // is checked against the vector and not taken for granted.
            if (size_t(Row) < FForm->RowCommands.size()) {
                const QImage Picture = HksCommandPicture(FForm->RowCommands[size_t(Row)]);
                if (!Picture.isNull())
                    Painter->drawImage(QPoint(BoxRect.center().x() - Picture.width() / 2, BoxRect.center().y() - Picture.height() / 2),
                                       Picture);
            }
            const QRect TextRect(BoxRect.right() + 6, R.top(), R.right() - BoxRect.right() - 8, R.height());
            Painter->drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter, HksElide(Metrics, Text, TextRect.width()));
        } else if (Kind == 0) {
            const QRect TextRect = R.adjusted(4, 0, -4, 0);
            Painter->drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter, Text);
            // The font name is written in the dialog font so that it stays readable even for a
            // symbol font; the sample in the font itself gets the room left over and is shortened
            // to fit.
            const int Left = TextRect.left() + Metrics.horizontalAdvance(Text) + ScaleToUIFont(10);
            QFont Sample(Text);
            Sample.setPointSize(18);
            const QFontMetrics SampleMetrics(Sample);
            Painter->setFont(Sample);
            Painter->drawText(QRect(Left, R.top(), TextRect.right() - Left, R.height()), Qt::AlignRight | Qt::AlignVCenter,
                              HksElide(SampleMetrics, Text, TextRect.right() - Left));
        } else if (Kind == 1) {
            Painter->drawText(R.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, Text);
        } else {
            uint32_t Color = size_t(Row) < FForm->RowValues.size() ? uint32_t(FForm->RowValues[size_t(Row)].Value) : HksAuto;
            // The automatic value has no colour to show: it becomes black for the font colour and
            // white for the highlight.
            if (Color == HksAuto) Color = Kind == 2 ? 0x000000u : 0xFFFFFFu;
            const int Side = R.height() - ScaleToUIFont(8);
            const QRect Swatch(R.left() + ScaleToUIFont(4), R.top() + ScaleToUIFont(4), ScaleToUIFont(30), Side);
            Painter->fillRect(Swatch, HksColor(Color));
            Painter->setPen(QColor(128, 128, 128));
            // With a one-pixel pen drawRect paints one pixel beyond the width and height it is
            // given, so the rectangle is reduced to keep the frame on the swatch.
            Painter->drawRect(Swatch.adjusted(0, 0, -1, -1));
            Painter->setPen(Qt::black);
            Painter->drawText(R.adjusted(ScaleToUIFont(38), 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, Text);
        }
        Painter->restore();
    }
    bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override {
        const QString Text = Index.data().toString();
        // Room is the row width less what stands left of the text: the square picture box, about
        // as wide as the row is high, for commands, and 38 scaled units otherwise. The full text
        // appears as a tip when it is wider than that.
        const int Room = Option.rect.width() - (FForm->ComplexKind() < 0 ? Option.rect.height() + 4 : ScaleToUIFont(38));
        if (QFontMetrics(Option.font).horizontalAdvance(Text) > Room) QToolTip::showText(Event->globalPos(), Text, View);
        else QToolTip::hideText();
        return true;
    }

private:
    THotKeysFrm* FForm;
};

// Assigned Hot Keys: the key at 5 pixels (bold for the user's own), the target
// under the "Commands:" label.
class THksAssignedDelegate : public QStyledItemDelegate {
public:
    THksAssignedDelegate(TAssignedHotKeysForm* Form) : QStyledItemDelegate(Form), FForm(Form) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QRect R = Option.rect;
        const bool Selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(R, Selected ? Option.palette.highlight() : Option.palette.base());
        Painter->setPen(Selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
        const QString Text = Index.data().toString();
        // The item text is the key, a tab and the target, as AssignedHotKeyItems builds it. Text
        // without a tab is drawn whole in the key column.
        const int Tab = int(Text.indexOf(QLatin1Char('\t')));
        QFont KeyFont = Option.font;
        KeyFont.setBold(HksIsBold(Index));
        Painter->setFont(KeyFont);
        Painter->drawText(R.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Tab < 0 ? Text : Text.left(Tab));
        if (Tab >= 0) {
            Painter->setFont(Option.font);
            // The column offset is measured between the two labels above the list, so moving a
            // label moves the column with it.
            const int Gap = FForm->CmdLbl->x() - FForm->HotKeyLbl->x();
            Painter->drawText(R.adjusted(5 + Gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Text.mid(Tab + 1));
        }
        Painter->restore();
    }

private:
    TAssignedHotKeysForm* FForm;
};

// Positions and sizes are given for the unscaled layout and scaled here; callers must not scale
// them first. The parent owns the label.
QLabel* HksLabel(QWidget* Parent, const char* Text, int X, int Y, int W) {
    auto* Label = new QLabel(QString::fromUtf8(Text), Parent);
    Label->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(16));
    return Label;
}

QPushButton* HksButton(QWidget* Parent, const char* Text, int X, int Y, int W) {
    auto* Button = new QPushButton(QString::fromUtf8(Text), Parent);
    Button->setGeometry(ScaleToUIFont(X), ScaleToUIFont(Y), ScaleToUIFont(W), ScaleToUIFont(24));
    // In a Qt dialog an auto-default button takes the Enter key while it has the focus; switching
    // this off leaves Enter to the dialog's default button.
    Button->setAutoDefault(false);
    return Button;
}

void HksShowKeys(QListWidget* List, const std::vector<uint32_t>& Keys) {
    List->clear();
    for (uint32_t Key : Keys) List->addItem(HksText(THotKeyManager::KeyCodeToText(Key)));
    // This placeholder row has no entry in Keys, so a row number from the list must be checked
    // against the vector before it is used as an index.
    if (Keys.empty()) List->addItem(QStringLiteral("(None)"));
}

// The parts of a complex line: value and key; false for a line without a tab
// or without a number where one belongs.
bool HksParseComplexLine(int32_t Kind, const std::string& Line, TVarCommand_Param& Value, uint32_t& Key) {
    const size_t Tab = Line.find('\t');
    if (Tab == std::string::npos) return false;
    // A complex line is the value, a tab and the key as a number. INT32_MIN is the parser's answer
    // for text that is not a number, and 0 means no key, so both reject the line.
    const int32_t K = ParseHotKeyNumber(Line.substr(Tab + 1));
    if (K == INT32_MIN || K == 0) return false;
    Key = uint32_t(K);
    if (Kind == 0) {
        // A font name is kept as text and needs no number check.
        Value.Text = Line.substr(0, Tab);
        return true;
    }
    Value.Value = ParseHotKeyNumber(Line.substr(0, Tab));
    // INT32_MIN is both the parser's error answer and a possible colour value, 0x80000000. For the
    // colour kinds the text itself is compared to tell the two apart; for a size it is always an
    // error.
    return Value.Value != INT32_MIN || (Kind >= 2 && Line.compare(0, Tab, "-2147483648") == 0);
}

} // namespace

// ---------------------------------------------------------------------------
// The dialog

THotKeysFrm::THotKeysFrm(QWidget* Owner) : TStdDlgForm(Owner, 612, 394) {
    setWindowTitle(QStringLiteral("Hot Keys"));
    SetHelpTopic(21900);
    QLabel* Label = HksLabel(this, "C&ategories:", 8, 8, 170);
    CategoryLstBx = new QListWidget(this);
    CategoryLstBx->setItemDelegate(new THksCategoryDelegate(this));
    Label->setBuddy(CategoryLstBx);
    Label = HksLabel(this, "C&ommands:", 186, 8, 230);
    CmdLstBx = new QListWidget(this);
    CmdLstBx->setGeometry(ScaleToUIFont(186), ScaleToUIFont(24), ScaleToUIFont(230), ScaleToUIFont(330));
    CmdLstBx->setItemDelegate(new THksCommandDelegate(this));
    CmdLstBx->setUniformItemSizes(true);
    CmdLstBx->setMouseTracking(true);
    Label->setBuddy(CmdLstBx);
    // "Categories:" is as tall as "Commands:".
    CategoryLstBx->setGeometry(ScaleToUIFont(8), CmdLstBx->y(), ScaleToUIFont(170), CmdLstBx->height());

    Label = HksLabel(this, "A&ssigned hot keys:", 424, 8, 180);
    AssignedLstBx = new QListWidget(this);
    AssignedLstBx->setGeometry(ScaleToUIFont(424), ScaleToUIFont(24), ScaleToUIFont(180), ScaleToUIFont(70));
    Label->setBuddy(AssignedLstBx);
    RmvBtn = HksButton(this, "&Remove", 424, 98, 180);
    Label = HksLabel(this, "&New hot key:", 424, 134, 180);
    HotKey = new THotKey(this);
    HotKey->EmptyText.clear();
    HotKey->setGeometry(ScaleToUIFont(424), ScaleToUIFont(150), ScaleToUIFont(150), ScaleToUIFont(22));
    Label->setBuddy(HotKey);
    ChooseBtn = HksButton(this, "...", 578, 149, 26);
    ChooseBtn->setToolTip(QStringLiteral("Choose from the list of unused hot keys"));
    AssignBtn = HksButton(this, "Assi&gn", 424, 176, 180);
    Label = HksLabel(this, "Original hot keys:", 424, 212, 180);
    OriginalLstBx = new QListWidget(this);
    OriginalLstBx->setGeometry(ScaleToUIFont(424), ScaleToUIFont(228), ScaleToUIFont(180), ScaleToUIFont(70));
    // The original keys are for display only, so the list takes no selection.
    OriginalLstBx->setEnabled(false);
    RestoreBtn = HksButton(this, "Restore Original Hot &Keys", 424, 302, 180);
    RestoreAllBtn = HksButton(this, "Restore &All...", 8, 362, 110);
    ShowAllBtn = HksButton(this, "Show All Assigned &Hot Keys...", 124, 362, 200);

    for (int I = 0; I < CommandCategoryCount; ++I) {
        // Because these categories are left out, a list row is not a category number; the number
        // is stored with the item and read back by CategoryObject.
        if (I == 7 || I == 8 || I == 9 || I == 31) continue;
        std::string Name = CommandCategory(I).Name ? CommandCategory(I).Name : "";
        // Category names may contain a carriage return as a line break, which a one-line list row
        // cannot show.
        std::replace(Name.begin(), Name.end(), '\r', ' ');
        auto* Item = new QListWidgetItem(HksText(Name), CategoryLstBx);
        Item->setData(Qt::UserRole, I);
    }
    // Taken before the extra entries are added, so it is the row that "All Commands" is about to
    // get. The category delegate compares rows with it.
    AllCommandsIndex = CategoryLstBx->count();
    // The negative numbers are the complements of the complex kinds: -1 stands for kind 0, -4 for
    // kind 3. ComplexKind turns them back.
    const std::pair<const char*, int32_t> Extra[] = {
        {"All Commands", HotKeysAllCommands}, {"Fonts", -1}, {"Font Sizes", -2}, {"Font Colors", -3}, {"Highlight Colors", -4}};
    for (const auto& [Text, Object] : Extra) {
        auto* Item = new QListWidgetItem(QString::fromUtf8(Text), CategoryLstBx);
        Item->setData(Qt::UserRole, Object);
    }

    connect(CategoryLstBx, &QListWidget::currentRowChanged, this, [this] { CategoryLstBxClick(); });
    connect(CmdLstBx, &QListWidget::currentRowChanged, this, [this] { CmdLstBxClick(); });
    connect(RmvBtn, &QPushButton::clicked, this, [this] { RmvBtnClick(); });
    connect(ChooseBtn, &QPushButton::clicked, this, [this] { ChooseBtnClick(); });
    connect(AssignBtn, &QPushButton::clicked, this, [this] { AssignBtnClick(); });
    connect(RestoreBtn, &QPushButton::clicked, this, [this] { RestoreBtnClick(); });
    connect(RestoreAllBtn, &QPushButton::clicked, this, [this] { RestoreAllBtnClick(); });
    connect(ShowAllBtn, &QPushButton::clicked, this, [] { ShowAssignedHotKeys(); });
    HotKey->OnChange = [this] { UpdateAssignButton(); };

    // Must come after the connections: the change from no row to row 0 fires currentRowChanged,
    // and that is what fills the command list for the first time.
    CategoryLstBx->setCurrentRow(0);
    CenterWindowOnWorkArea(this);
}

int32_t THotKeysFrm::CategoryObject() const {
    const QListWidgetItem* Item = CategoryLstBx->currentItem();
    return Item ? Item->data(Qt::UserRole).toInt() : 0;
}

// ~Object maps -1, -2, -3, -4 to 0, 1, 2, 3, the order of TComplexHotKeyKind and of the
// ComplexHotKeys array. Ordinary categories give -1.
int32_t THotKeysFrm::ComplexKind() const {
    const int32_t Object = CategoryObject();
    return Object < 0 ? ~Object : -1;
}

// Value rows carry -1 in RowCommands, so this also answers -1 for a font, size or colour. A
// selected row therefore counts either as a command or as a value, never as both.
int32_t THotKeysFrm::SelectedCommand() const {
    const int Row = CmdLstBx->currentRow();
    if (!CmdLstBx->isEnabled() || Row < 0 || size_t(Row) >= RowCommands.size()) return -1;
    return RowCommands[size_t(Row)];
}

// On false Value is left untouched, so callers must look at the result before using it.
bool THotKeysFrm::SelectedValue(TVarCommand_Param& Value) const {
    const int Row = CmdLstBx->currentRow();
    if (ComplexKind() < 0 || !CmdLstBx->isEnabled() || Row < 0 || size_t(Row) >= RowValues.size()) return false;
    Value = RowValues[size_t(Row)];
    return true;
}

// The name of the selected row for messages; empty when nothing is selected.
std::string THotKeysFrm::TargetText() const {
    TVarCommand_Param Value;
    if (SelectedValue(Value)) return CommandManager().GetValuedHint(ComplexKind(), Value);
    const int32_t Command = SelectedCommand();
    return Command >= 0 ? CommandManager().GetHint(Command, false, true, false) : std::string();
}

void THotKeysFrm::CategoryLstBxClick() {
    // Clearing and refilling would fire currentRowChanged while the list and the vectors are out
    // of step. The signals stay blocked to the end of the method, so CmdLstBxClick is called by
    // hand there.
    const QSignalBlocker Blocker(CmdLstBx);
    CmdLstBx->clear();
    RowCommands.clear();
    RowValues.clear();
    const int32_t Kind = ComplexKind();
    // Keeps list rows, RowCommands and RowValues the same length and order; rows must be added
    // through it, since the other methods use the list row as index into both vectors.
    auto AddRow = [this](const std::string& Text, int32_t Command, const TVarCommand_Param& Value) {
        CmdLstBx->addItem(HksText(Text));
        RowCommands.push_back(Command);
        RowValues.push_back(Value);
    };
    if (Kind == 0) {
        if (FontManagerExists())
            for (const auto& Family : FontManager().Families) {
                TVarCommand_Param V;
                V.Text = Family->Name;
                AddRow(Family->Name, -1, V);
            }
    } else if (Kind == 1) {
        // Sizes are in half-points and stay so in RowValues; only the caption is converted, 24
        // becoming "12 pt".
        const std::vector<int32_t> Sizes = Options.General.FontSizes.empty()
                                               ? std::vector<int32_t>(BuiltinFontSizes.begin(), BuiltinFontSizes.end())
                                               : Options.General.FontSizes;
        for (int32_t Size : Sizes) {
            TVarCommand_Param V;
            V.Value = Size;
            AddRow(HksPoints(Size) + " pt", -1, V);
        }
    } else if (Kind >= 2) {
        // The first row stands for no explicit colour and is assigned a key like the others, with
        // the automatic value as its colour.
        TVarCommand_Param First;
        First.Value = int32_t(HksAuto);
        AddRow(Kind == 2 ? "Auto" : "(None)", -1, First);
        const std::vector<uint32_t>& Palette = Options.ColorScheme.Palette.empty() ? DefaultColorPalette()
                                                                                   : Options.ColorScheme.Palette;
        // The stored palette starts with the automatic colour; the default list does not.
        const size_t Start = Options.ColorScheme.Palette.empty() ? 0 : 1;
        for (size_t I = Start; I < Palette.size(); ++I) {
            TVarCommand_Param V;
            V.Value = int32_t(Palette[I]);
            AddRow(TColorManager::GetColorName(TColor(Palette[I])), -1, V);
        }
    } else {
        const int32_t Object = CategoryObject();
        std::vector<std::pair<std::string, int32_t>> List;
        // The second argument is a bit mask of categories: category 3 asks for 1 << 3 = 8, and
        // "All Commands" sets all 32 bits.
        CommandManager().ListCategoryCommands(List, Object == HotKeysAllCommands ? 0xFFFFFFFFu : 1u << Object);
        List.erase(std::remove_if(List.begin(), List.end(), [](const auto& E) { return E.second > 199999; }), List.end());
        // A single category keeps the order in which the command manager lists it; the joined list
        // is sorted by name without regard to case.
        if (Object == HotKeysAllCommands)
            std::stable_sort(List.begin(), List.end(), [](const auto& A, const auto& B) {
                return QString::compare(HksText(A.first), HksText(B.first), Qt::CaseInsensitive) < 0;
            });
        for (const auto& [Text, Id] : List) AddRow(Text, Id, TVarCommand_Param{});
    }
    // A disabled list makes SelectedCommand and SelectedValue report nothing, which is how an
    // empty category switches off the right-hand side.
    CmdLstBx->setEnabled(CmdLstBx->count() > 0);
    if (CmdLstBx->count() > 0) CmdLstBx->setCurrentRow(0);
    CmdLstBxClick();
}

// Refreshes the right-hand side from the manager. The editing methods call it after each change,
// so AssignedKeys and OriginalKeys are copies that must not be edited in the hope of changing a
// key.
void THotKeysFrm::CmdLstBxClick() {
    AssignedKeys.clear();
    OriginalKeys.clear();
    const int32_t Kind = ComplexKind();
    TVarCommand_Param Value;
    const int32_t Command = SelectedCommand();
    const bool HasValue = SelectedValue(Value);
    // Nothing is selected: the key lists show "(None)" and the controls that would need a target
    // are switched off.
    if (!HasValue && Command < 0) {
        HksShowKeys(AssignedLstBx, {});
        AssignedLstBx->setEnabled(false);
        RmvBtn->setEnabled(false);
        HotKey->setEnabled(false);
        ChooseBtn->setEnabled(false);
        HksShowKeys(OriginalLstBx, {});
        RestoreBtn->setEnabled(false);
        HotKey->SetHotKey(0);
        UpdateAssignButton();
        return;
    }
    THotKeyManager& Keys = HotKeyManager();
    if (HasValue) {
        int32_t Line = -1;
        // A value shows at most one key and has no original ones, so OriginalKeys stays empty and
        // Restore is enabled exactly when the value has a key.
        if (const uint32_t Key = Keys.FindComplexKeyOfValue(Kind, Value, Line)) AssignedKeys.push_back(Key);
    } else {
        AssignedKeys = Keys.KeysOfCommand(Command);
        OriginalKeys = Keys.BuiltInKeysOfCommand(Command);
    }
    HksShowKeys(AssignedLstBx, AssignedKeys);
    HksShowKeys(OriginalLstBx, OriginalKeys);
    AssignedLstBx->setEnabled(!AssignedKeys.empty());
    RmvBtn->setEnabled(!AssignedKeys.empty());
    if (!AssignedKeys.empty()) AssignedLstBx->setCurrentRow(0);
    HotKey->setEnabled(true);
    ChooseBtn->setEnabled(true);
    // The comparison covers order as well as content, so the same keys in another order also count
    // as changed.
    RestoreBtn->setEnabled(AssignedKeys != OriginalKeys);
    HotKey->SetHotKey(0);
    UpdateAssignButton();
}

void THotKeysFrm::UpdateAssignButton() {
    const uint32_t Key = HotKey->HotKeyValue;
    // For a value category the kind alone is tested; if no value row is selected, CmdLstBxClick
    // has disabled the key field, and the check of that field below covers the case.
    const bool Selected = SelectedCommand() >= 0 || ComplexKind() >= 0;
    // A key the target already has cannot be assigned again. The enabled state also serves as a
    // flag: AssignBtnClick refuses to run without it, and ButtonClick reads it as a key entered
    // but not yet assigned.
    AssignBtn->setEnabled(Selected && HotKey->isEnabled() && Key != 0 &&
                          std::find(AssignedKeys.begin(), AssignedKeys.end(), Key) == AssignedKeys.end());
}

void THotKeysFrm::ChooseBtnClick() {
    uint32_t Key = 0;
    // The chosen key only goes into the field; it takes effect when Assign is pressed.
    if (ChooseHotKey(/*WithChords=*/true, Key)) HotKey->SetHotKey(Key);
    HotKey->setFocus();
}

// The two refusals come first, then the question about the present owner, and the tables are
// touched last, so leaving early changes nothing.
void THotKeysFrm::AssignBtnClick() {
    const uint32_t Key = HotKey->HotKeyValue;
    if (Key == 0 || !AssignBtn->isEnabled()) return;
    const std::string Target = TargetText();
    const std::string KeyText = THotKeyManager::KeyCodeToText(Key);
    const int32_t Command = SelectedCommand();
    // The system-wide hot key cannot wait for a second stroke.
    if ((Key >> 16) != 0 && Command == 845) {
        // The three prefixes named in the message are Ctrl+K (0x4B04), Ctrl+Shift+K (0x4B05) and
        // Shift+Alt+K (0x4B03).
        const std::string Prefixes = THotKeyManager::KeyCodeToText(0x4B04) + "\r" + THotKeyManager::KeyCodeToText(0x4B05) +
                                     "\r" + THotKeyManager::KeyCodeToText(0x4B03);
        ShowMessageBox(HksFill("The \"%s\" operation cannot be associated with\ra hot key containing any of the "
                               "following components:\r\r%s",
                               {Target, Prefixes}),
                       mkInformation, mbsOK);
        HotKey->setFocus();
        return;
    }
    if (THotKeyManager::IsReservedKey(Key)) {
        ShowMessageBox(HksFill("The \"%s\" hot key is reserved. Please choose another hot key.", {KeyText}), mkInformation,
                       mbsOK);
        HotKey->setFocus();
        return;
    }
    const THotKeyOwner Owner = FindHotKeyOwner(Key);
    if (Owner.Kind != THotKeyOwner::None) {
        const std::string Question = HksFill("The \"%s\" hot key is already assigned to the \"%s\" command.\r"
                                             "Would you like to reassign this hot key to the \"%s\" command?",
                                             {KeyText, Owner.Text, Target});
        if (ShowMessageBox(Question, mkConfirmation, mbsYesNo) != mrYes) return;
        // The key is taken from its owner before it is given to the new target, so that it does
        // not end up with two.
        TakeHotKeyFromOwner(Owner, Key);
    }
    THotKeyManager& Keys = HotKeyManager();
    TVarCommand_Param Value;
    if (SelectedValue(Value)) {
        const int32_t Kind = ComplexKind();
        int32_t Line = -1;
        // Looked up only now because an index found before TakeHotKeyFromOwner would be stale if
        // that call changed the same list. Line stays at -1 when the value has no key yet.
        Keys.FindComplexKeyOfValue(Kind, Value, Line);
        auto& Lines = Keys.ComplexHotKeys[Kind];
        // A value has one key, so its old line goes before the new one is added.
        if (Line >= 0 && size_t(Line) < Lines.size()) Lines.erase(Lines.begin() + Line);
        Keys.AddComplexHotKey(Kind, Value, Key);
    } else if (Command >= 0) {
        Keys.AddKey(Command, Key);
    }
    // The refresh also empties the key field, which disables Assign and keeps ButtonClick from
    // asking about a key that has just been assigned.
    CmdLstBxClick();
    UpdateAssignButton();
    HotKey->setFocus();
}

void THotKeysFrm::RmvBtnClick() {
    if (ComplexKind() >= 0) {
        // A value has one key and no original, so removing it and restoring it are the same thing.
        RestoreBtnClick();
        return;
    }
    const int32_t Command = SelectedCommand();
    const int Row = AssignedLstBx->currentRow();
    // The size check also covers the "(None)" row, which has no entry in AssignedKeys.
    if (Command < 0 || Row < 0 || size_t(Row) >= AssignedKeys.size()) return;
    HotKeyManager().RemoveKey(Command, AssignedKeys[size_t(Row)]);
    CmdLstBxClick();
}

void THotKeysFrm::RestoreBtnClick() {
    THotKeyManager& Keys = HotKeyManager();
    TVarCommand_Param Value;
    if (SelectedValue(Value)) {
        int32_t Line = -1;
        Keys.FindComplexKeyOfValue(ComplexKind(), Value, Line);
        auto& Lines = Keys.ComplexHotKeys[ComplexKind()];
        if (Line >= 0 && size_t(Line) < Lines.size()) Lines.erase(Lines.begin() + Line);
        CmdLstBxClick();
        return;
    }
    const int32_t Command = SelectedCommand();
    if (Command < 0) return;
    // Another command may have been given one of these keys in the meantime. It loses the key
    // first; otherwise deleting the override would leave the key with two commands.
    const std::vector<uint32_t> BuiltIn = Keys.BuiltInKeysOfCommand(Command);
    for (auto It = BuiltIn.rbegin(); It != BuiltIn.rend(); ++It) {
        const int32_t Holder = Keys.FindCommand(*It);
        // -1 means that no command holds the key. If the command itself still has it, nothing
        // needs to be taken away.
        if (Holder != -1 && Holder != Command) Keys.RemoveKey(Holder, *It);
    }
    // Without an override record the command falls back to the built-in table.
    Keys.DeleteOverride(Command);
    CmdLstBxClick();
}

void THotKeysFrm::RestoreAllBtnClick() {
    if (ShowMessageBox("Do you want to restore the original hot keys of Quenvale?", mkConfirmation, mbsYesNo) != mrYes) return;
    THotKeyManager& Keys = HotKeyManager();
    // Four zero bytes are the terminator alone, that is, a block with no override records.
    // Cancelling the dialog still brings the old keys back, since the guard has its copy.
    Keys.LoadOverrides({0, 0, 0, 0});
    for (auto& Lines : Keys.ComplexHotKeys) Lines.clear();
    CmdLstBxClick();
}

void THotKeysFrm::ButtonClick(QObject* Sender) {
    // Assign being enabled means that a key was entered but not assigned; closing with dialog
    // button 0 would lose it, so the user is asked first.
    if (!IsDlgButton(Sender, 0) || !AssignBtn->isEnabled()) return;
    const QListWidgetItem* Item = CmdLstBx->currentItem();
    const std::string Question =
        HksFill("Are you sure that you want to close this dialog without assigning the \"%s\" hot key to the \"%s\" command?",
                {THotKeyManager::KeyCodeToText(HotKey->HotKeyValue), Item ? HksAnsi(Item->text()) : std::string()});
    // mrNone withdraws the result already set, which keeps the dialog open.
    if (ShowMessageBox(Question, mkConfirmation, mbsYesNo) != mrYes) SetModalResult(mrNone);
}

// ---------------------------------------------------------------------------
// Assigned Hot Keys

std::vector<std::pair<std::string, int>> AssignedHotKeyItems() {
    // Each pair is the row text, key and target parted by a tab, and a flag that is 1 for the
    // user's own keys. Commands come first, then complex keys, symbol keys and Format Palette
    // items; the sort at the end mixes them.
    std::vector<std::pair<std::string, int>> Items;
    std::set<std::string> Seen;
    THotKeyManager& Keys = HotKeyManager();
    TCommandManager& Commands = CommandManager();
    for (int C = 0; C < CommandCategoryCount; ++C) {
        const TCommandCategory& Category = CommandCategory(C);
        for (int32_t I = 0; I < Category.Count; ++I) {
            const int32_t Id = Category.Ids[I];
            const std::vector<uint32_t> List = Keys.KeysOfCommand(Id);
            if (List.empty()) continue;
            const std::vector<uint32_t> BuiltIn = Keys.BuiltInKeysOfCommand(Id);
            const std::string Hint = Commands.GetHint(Id, false, true, false);
            for (auto It = List.rbegin(); It != List.rend(); ++It) {
                const std::string Text = THotKeyManager::KeyCodeToText(*It) + "\t" + Hint;
                // A command may stand in more than one category and would be met again there;
                // equal text is listed once.
                if (!Seen.insert(Text).second) continue;
                // A key missing from the command's built-in keys was added by the user, so it gets
                // the bold flag.
                Items.emplace_back(Text, std::find(BuiltIn.begin(), BuiltIn.end(), *It) == BuiltIn.end() ? 1 : 0);
            }
        }
    }
    for (int32_t Kind = 0; Kind < 4; ++Kind)
        for (const std::string& Line : Keys.ComplexHotKeys[Kind]) {
            TVarCommand_Param Value;
            uint32_t Key = 0;
            // A line that cannot be parsed is passed over here but stays in the manager's list.
            if (!HksParseComplexLine(Kind, Line, Value, Key)) continue;
            Items.emplace_back(THotKeyManager::KeyCodeToText(Key) + "\t" + Commands.GetValuedHint(Kind, Value), 1);
        }
    for (const std::string& Line : Keys.SymbolHotKeyList) {
        // A symbol line is font name, tab, character code, tab, key. In "Arial", 65, 16644 the
        // tabs are at 5 and 8, so the code is the 2 characters from 6, and 16644 = 0x4104 is
        // Ctrl+A.
        const size_t A = Line.find('\t');
        const size_t B = A == std::string::npos ? A : Line.find('\t', A + 1);
        if (B == std::string::npos) continue;
        const int32_t Code = ParseHotKeyNumber(Line.substr(A + 1, B - A - 1));
        const int32_t Key = ParseHotKeyNumber(Line.substr(B + 1));
        if (Code == INT32_MIN || Key == INT32_MIN || Key == 0) continue;
        Items.emplace_back(THotKeyManager::KeyCodeToText(uint32_t(Key)) + "\t" + SymbolHotKeyTarget(Line.substr(0, A), Code), 1);
    }
    // The hook is optional; without it the list simply has no palette items.
    if (HotKeyOwnerHooks().FormatPaletteKeys)
        for (const auto& [Key, Name] : HotKeyOwnerHooks().FormatPaletteKeys())
            Items.emplace_back(THotKeyManager::KeyCodeToText(Key) + "\tFormat Palette item (" + Name + ")", 1);
    // The text starts with the key, so rows are ordered by key name and, for the same key, by
    // target.
    std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) {
        return QString::compare(HksText(A.first), HksText(B.first), Qt::CaseInsensitive) < 0;
    });
    return Items;
}

TAssignedHotKeysForm::TAssignedHotKeysForm(QWidget* Owner) : TFormEx(Owner) {
    setWindowTitle(QStringLiteral("Assigned Hot Keys"));
    setFixedSize(ScaleToUIFont(480), ScaleToUIFont(420));
    HotKeyLbl = HksLabel(this, "Hot keys:", 8, 8, 160);
    CmdLbl = HksLabel(this, "Commands:", 168, 8, 300);
    LstBx = new QListWidget(this);
    LstBx->setGeometry(ScaleToUIFont(8), ScaleToUIFont(26), ScaleToUIFont(464), ScaleToUIFont(352));
    LstBx->setItemDelegate(new THksAssignedDelegate(this));
    CopyBtn = HksButton(this, "&Copy To Clipboard", 8, 388, 140);
    CloseBtn = HksButton(this, "Close", 398, 388, 74);
    // The helper switched auto-default off for both buttons, so the one that answers Enter is
    // named here.
    CloseBtn->setDefault(true);
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    CenterWindowOnWorkArea(this);
}

// The constructor leaves the list empty, so this must run before the window is shown. It clears
// first and may be called again.
void TAssignedHotKeysForm::Fill() {
    LstBx->clear();
    for (const auto& [Text, Bold] : AssignedHotKeyItems()) {
        auto* Item = new QListWidgetItem(HksText(Text), LstBx);
        Item->setData(Qt::UserRole, Bold);
    }
}

void TAssignedHotKeysForm::CopyBtnClick() {
    QStringList Lines;
    // Rows are copied as stored, with the tab between key and target, so pasted text falls into
    // two columns in a spreadsheet. The bold flag is not carried over.
    for (int I = 0; I < LstBx->count(); ++I) Lines << LstBx->item(I)->text();
    QApplication::clipboard()->setText(Lines.join(QLatin1Char('\n')));
}

void ShowAssignedHotKeys() {
    TAssignedHotKeysForm Form;
    Form.Fill();
    if (AssignedHotKeysScript) AssignedHotKeysScript(Form);
    else Form.ShowModal();
}

// ---------------------------------------------------------------------------
// Command 642

namespace {

// Puts the override block and the complex lists back unless the dialog ended
// with OK, and registers the system-wide hot keys again in every case.
class THksTablesGuard {
public:
    THksTablesGuard() : FKeys(HotKeyManager()) {
        // The block is copied byte by byte, because the manager's own buffer is replaced as keys
        // are edited. With no block the copy stays empty.
        if (FKeys.Overrides.Data && FKeys.Overrides.Size > 0)
            FOverrides.assign(FKeys.Overrides.Data, FKeys.Overrides.Data + FKeys.Overrides.Size);
        for (size_t I = 0; I < 4; ++I) FComplex[I] = FKeys.ComplexHotKeys[I];
    }
    // Runs on each way out of ShowHotKeysDialog, the early return included.
    ~THksTablesGuard() {
        if (!Committed) {
            FKeys.LoadOverrides(FOverrides);
            for (size_t I = 0; I < 4; ++I) FKeys.ComplexHotKeys[I] = FComplex[I];
        }
        // Comes after the tables are put back, so that the key registered is the one now in force:
        // the new one after OK, the old one after Cancel.
        FKeys.RegisterGlobalHotKeys({845});
    }
    // A copy would restore the tables and register the keys a second time when destroyed.
    THksTablesGuard(const THksTablesGuard&) = delete;
    THksTablesGuard& operator=(const THksTablesGuard&) = delete;
    bool Committed = false;

private:
    THotKeyManager& FKeys;
    std::vector<uint8_t> FOverrides;
    std::array<std::vector<std::string>, 4> FComplex;
};

} // namespace

void ShowHotKeysDialog() {
    // A system-wide key is taken by the system before it reaches a window; released here, it can
    // be typed into the dialog's key field.
    HotKeyManager().UnregisterGlobalHotKeys();
    THksTablesGuard Guard;
    int Result = mrCancel;
    {
        // The inner block destroys the form before the tables are put back or the menus are bound,
        // so no live dialog sees the tables change beneath it.
        THotKeysFrm Form;
        Result = HotKeysDialogScript ? HotKeysDialogScript(Form) : Form.ShowModal();
    }
    if (Result != mrOk) return;
    // Set before the menus are bound, so that from here on the guard keeps the new keys and only
    // registers the system-wide one.
    Guard.Committed = true;
    if (HotKeysDialogHooks().BindMenus) HotKeysDialogHooks().BindMenus();
    RequestUIUpdate();
}

} // namespace qv
