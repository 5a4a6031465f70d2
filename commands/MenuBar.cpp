// The toolkit side of the menus.
#include "commands/MenuBar.h"

#include "commands/Command.h"
#include "commands/GridMenuWindow.h"
#include "commands/Menus.h"
#include "commands/ToolbarImages.h"
#include "foundation/InterfaceColors.h"
#include "foundation/Resample.h"
#include "platform/Locale.h"

#include <QAction>
#include <QPointer>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace qv {

namespace {

// Captions and key texts are Windows-1252, as the menu resources are.
QString MenuText(const std::string& Text) {
    return QString::fromStdU16String(Cp1252ToWide(Text));
}

// A toolbar picture as a menu icon: white (the cell background) becomes
// transparent; a 16-pixel size is made beside the strip's own for small menus.
QImage MenuPictureImage(const TDib& Cell) {
    QImage Image(Cell.Width, Cell.Height, QImage::Format_ARGB32);
    for (int Y = 0; Y < Cell.Height; ++Y)
        for (int X = 0; X < Cell.Width; ++X) {
            const uint32_t C = Cell.PixelColor(X, Y);
            Image.setPixel(X, Y, C == 0xFFFFFF ? 0u : (0xFF000000u | C));
        }
    return Image;
}

QIcon MenuPicture(int32_t Index) {
    static std::vector<QIcon> Cache;
    static const uint8_t* CachedStrip = nullptr;
    const TDib& Strip = ToolbarImageStrip();
    if (Strip.Empty() || Index <= 0 || Index >= ToolbarImageCount()) return QIcon();
    if (CachedStrip != Strip.Bits.data() || Cache.size() != size_t(ToolbarImageCount())) {
        Cache.assign(size_t(ToolbarImageCount()), QIcon());
        CachedStrip = Strip.Bits.data();
    }
    QIcon& Icon = Cache[size_t(Index)];
    if (Icon.isNull()) {
        TDib Cell;
        GetToolbarImageByIndex(Index, Cell);
        Icon.addPixmap(QPixmap::fromImage(MenuPictureImage(Cell)));
        TDib Small;
        Small.SetSize(16, 16, 32);
        ResampleBitmap(Cell, Small, true);
        Icon.addPixmap(QPixmap::fromImage(MenuPictureImage(Small)));
    }
    return Icon;
}

// The picture an item shows: its own image index, else its command's picture.
int32_t MenuItemPicture(const TMenuItem& Item) {
    if (Item.ImageIndex >= 0) return Item.ImageIndex;
    if (Item.Tag == 0 || !MenuStateHooks().CommandImage) return -1;
    return MenuStateHooks().CommandImage(Item.Tag);
}

QColor MenuQColor(TColor C) { return QColor(GetRValue(C), GetGValue(C), GetBValue(C)); }

// Menus draw with the interface's menu colours: the menu background, the menu
// text and grey text, and a highlighted item in colour 3 on colour 4.
void ApplyMenuColors(QWidget& Widget) {
    const TInterfaceColors& Colors = InterfaceColors();
    QPalette P = Widget.palette();
    for (QPalette::ColorRole Role : {QPalette::Window, QPalette::Base, QPalette::Button})
        P.setColor(Role, MenuQColor(Colors.MenuBackground));
    for (QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        P.setColor(QPalette::Active, Role, MenuQColor(Colors.MenuText));
        P.setColor(QPalette::Inactive, Role, MenuQColor(Colors.MenuText));
        P.setColor(QPalette::Disabled, Role, MenuQColor(Colors.MenuGrayText));
    }
    P.setColor(QPalette::Highlight, MenuQColor(Colors.Gui[4]));
    P.setColor(QPalette::HighlightedText, MenuQColor(Colors.Gui[3]));
    Widget.setPalette(P);
}

// The pictures of the pseudo ids (the program's own small buttons) are drawn at
// their own size from the cell's top left corner: the icon is that part of the
// cell, so that it shows at its size instead of shrunk with the empty cell.
QIcon OwnSizePicture(int32_t Index) {
    static std::map<int32_t, QIcon> Cache;
    static const uint8_t* CachedStrip = nullptr;
    const TDib& Strip = ToolbarImageStrip();
    if (Strip.Empty() || Index <= 0 || Index >= ToolbarImageCount()) return QIcon();
    if (CachedStrip != Strip.Bits.data()) {
        Cache.clear();
        CachedStrip = Strip.Bits.data();
    }
    auto Found = Cache.find(Index);
    if (Found != Cache.end()) return Found->second;
    TDib Cell;
    GetToolbarImageByIndex(Index, Cell);
    int W = 0, H = 0;
    for (int Y = 0; Y < Cell.Height; ++Y)
        for (int X = 0; X < Cell.Width; ++X)
            if (Cell.PixelColor(X, Y) != 0xFFFFFF) {
                W = std::max(W, X + 1);
                H = std::max(H, Y + 1);
            }
    QIcon Icon;
    if (W > 0) Icon.addPixmap(QPixmap::fromImage(MenuPictureImage(Cell).copy(0, 0, W, H)));
    Cache.emplace(Index, Icon);
    return Icon;
}

} // namespace

QIcon CommandPicture(int32_t CommandId) {
    const int32_t Index = ToolbarImageIndex(CommandId);
    return CommandId >= FirstPseudoImageId ? OwnSizePicture(Index) : MenuPicture(Index);
}

void ShowCommandPicture(QToolButton& Button, int32_t CommandId, const char* Caption, const char* StandIn) {
    const QString Name = QString::fromUtf8(Caption);
    if (Button.accessibleName() != Name) Button.setAccessibleName(Name);
    const QIcon Picture = CommandPicture(CommandId);
    if (Picture.isNull()) {
        if (Button.icon().isNull()) Button.setText(StandIn ? QString::fromUtf8(StandIn) : Name);
        return;
    }
    if (Button.icon().cacheKey() == Picture.cacheKey()) return;
    Button.setText(QString());
    Button.setIcon(Picture);
    Button.setIconSize(QSize(16, 16));
    Button.setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void FillQtMenu(QMenu& Target, TMenuItem& Source) {
    if (MenuShowsAsGrid(Source)) {
        // Items in columns: our own painted grid.
        FillGridMenu(Target, Source);
        return;
    }
    Target.clear();
    ApplyMenuColors(Target);
    for (size_t I = 0; I < Source.Count(); ++I) {
        TMenuItem& Item = Source[I];
        if (!Item.Visible)
            continue;
        if (Item.IsSeparator()) {
            Target.addSeparator();
            continue;
        }
        std::string Caption = Item.Caption;
        // Grid items draw a picture in place of a caption; the plain toolkit
        // menu shows their hint instead.
        if (Caption.empty() && Item.Tag != 0)
            Caption = CommandManager().GetHint(Item.Tag, false, true, false);
        QAction* Action = nullptr;
        if (Item.Count() > 0) {
            QMenu* Sub = Target.addMenu(MenuText(Caption));
            FillQtMenu(*Sub, Item);
            Action = Sub->menuAction();
        } else {
            Action = Target.addAction(MenuText(Caption));
            TMenuItem* Model = &Item;
            QObject::connect(Action, &QAction::triggered, [Model] {
                if (Model->OnClick)
                    Model->OnClick(*Model);
            });
        }
        if (const int32_t Picture = MenuItemPicture(Item); Picture > 0)
            Action->setIcon(MenuPicture(Picture));
        Action->setEnabled(Item.Enabled);
        Action->setCheckable(Item.Checked);
        Action->setChecked(Item.Checked);
        Action->setData(int(Item.Tag));
        if (Item.Default) {
            QFont Bold = Action->font();
            Bold.setBold(true);
            Action->setFont(Bold);
            Target.setDefaultAction(Action);
        }
    }
}

QMenuBar* BuildQtMenuBar(TCommandManager& Manager, TMenu& Main, QWidget* Parent) {
    auto* Bar = new QMenuBar(Parent);
    ApplyMenuColors(*Bar);
    UpdatePopupMenu(Manager, Main);
    for (size_t I = 0; I < Main.Count(); ++I) {
        TMenuItem* Head = &Main[I];
        QMenu* Menu = Bar->addMenu(MenuText(Head->Caption));
        Menu->menuAction()->setData(int(Head->Tag));
        TCommandManager* Commands = &Manager;
        TMenu* Model = &Main;
        QObject::connect(Menu, &QMenu::aboutToShow, Menu, [Commands, Model, Menu, Head] {
            UpdatePopupMenu(*Commands, *Model);
            FillQtMenu(*Menu, *Head);
        });
        FillQtMenu(*Menu, *Head);
    }
    return Bar;
}

QMenu* BuildQtPopupMenu(TCommandManager& Manager, TMenu& Popup, QWidget* Parent) {
    if (Popup.OnPopup)
        Popup.OnPopup(Popup);
    UpdatePopupMenu(Manager, Popup);
    auto* Menu = new QMenu(Parent);
    FillQtMenu(*Menu, Popup);
    return Menu;
}

} // namespace qv

namespace qv {

void ShowMergedPopup(TCommandManager& Manager, int X, int Y, const std::vector<TMenu*>& Popups, QWidget* Owner) {
    static std::unique_ptr<TMenu> Merged;
    static QPointer<QMenu> Shown;
    delete Shown.data();
    Merged = MergePopups(Manager, Popups);
    QMenu* Menu = new QMenu(Owner);
    Menu->setAttribute(Qt::WA_DeleteOnClose, false);
    FillQtMenu(*Menu, *Merged);
    Shown = Menu;
    Menu->popup(QPoint(X, Y));
}

} // namespace qv
