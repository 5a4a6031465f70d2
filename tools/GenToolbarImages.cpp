// Makes the toolbar image strip at build time from resources/toolbar/ToolbarImages.txt:
// every picture drawn on white into its 24 x 24 cell, the strip reduced to one
// palette of 256 colours and written as an 8-bit palette PNG without
// transparency ("TOOLBARIMAGES"), and the ids of the pictures as 32-bit
// little-endian values ("TOOLBARIMAGECOMMANDS").
//
//   GenToolbarImages LIST OWN_FOLDER ICON_ROOT OUT_FOLDER
//
// ICON_ROOT holds the installed icon themes (/usr/share/icons).
#include "GeneratorSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>

namespace {

constexpr int Cell = 24;
constexpr int PseudoCount = 35;
constexpr uint32_t FirstPseudoId = 1000000000;

struct TEntry {
    uint32_t Id = 0;
    std::string Kind;   // breeze, adwaita, own
    std::string Name;
    int Line = 0;
};

// Draws one picture into its cell (on white already).
void DrawEntry(QPainter& P, int X, const TEntry& E, const std::string& List, const std::string& Own,
               const std::string& Icons) {
    const bool Pseudo = E.Id >= FirstPseudoId;
    if (E.Kind == "adwaita") {
        const std::string Path = Icons + "/Adwaita/24x24/legacy/" + E.Name + ".png";
        QImage Image(QString::fromStdString(Path));
        if (Image.isNull()) GeneratorFail(List, E.Line, "cannot read " + Path);
        P.drawImage(QRect(X, 0, Cell, Cell), Image);
        return;
    }
    const std::string Path = E.Kind == "breeze" ? Icons + "/breeze/actions/22/" + E.Name + ".svg"
                                                : Own + "/" + E.Name + ".svg";
    QSvgRenderer Svg(QString::fromStdString(Path));
    if (!Svg.isValid()) GeneratorFail(List, E.Line, "cannot read " + Path);
    const QSize Natural = Svg.defaultSize();
    if (Pseudo) {
        // The program's own small buttons: drawn at their own size from the top left.
        Svg.render(&P, QRectF(X, 0, Natural.width(), Natural.height()));
    } else if (E.Kind == "breeze") {
        // Breeze draws its action pictures for a 22-pixel grid: kept pixel-aligned
        // in the middle of the cell rather than blurred by stretching.
        Svg.render(&P, QRectF(X + 1, 1, 22, 22));
    } else {
        Svg.render(&P, QRectF(X, 0, Cell, Cell));
    }
}

// Median cut over the colours of the strip (weighted by how often they occur):
// at most 256 colours, each box replaced by its weighted mean.
struct TBox {
    std::vector<std::pair<uint32_t, uint32_t>> Colors;   // rgb, count
};
int Channel(uint32_t C, int K) { return int((C >> (16 - 8 * K)) & 0xFF); }

std::vector<QRgb> MedianCut(const std::map<uint32_t, uint32_t>& Histogram) {
    std::vector<TBox> Boxes(1);
    for (const auto& [Color, Count] : Histogram) Boxes[0].Colors.push_back({Color, Count});
    while (Boxes.size() < 256) {
        // Split the box with the widest channel range (and more than one colour).
        int Best = -1, BestRange = 0, BestChannel = 0;
        for (size_t B = 0; B < Boxes.size(); ++B) {
            if (Boxes[B].Colors.size() < 2) continue;
            for (int K = 0; K < 3; ++K) {
                int Lo = 255, Hi = 0;
                for (const auto& C : Boxes[B].Colors) {
                    Lo = std::min(Lo, Channel(C.first, K));
                    Hi = std::max(Hi, Channel(C.first, K));
                }
                if (Hi - Lo > BestRange) {
                    BestRange = Hi - Lo;
                    Best = int(B);
                    BestChannel = K;
                }
            }
        }
        if (Best < 0) break;
        auto& Colors = Boxes[size_t(Best)].Colors;
        std::sort(Colors.begin(), Colors.end(), [BestChannel](const auto& A, const auto& B) {
            return Channel(A.first, BestChannel) < Channel(B.first, BestChannel);
        });
        uint64_t Total = 0, Half = 0;
        for (const auto& C : Colors) Total += C.second;
        size_t Split = 1;
        for (size_t I = 0; I + 1 < Colors.size(); ++I) {
            Half += Colors[I].second;
            Split = I + 1;
            if (Half * 2 >= Total) break;
        }
        TBox Upper;
        Upper.Colors.assign(Colors.begin() + std::ptrdiff_t(Split), Colors.end());
        Colors.resize(Split);
        Boxes.push_back(std::move(Upper));
    }
    std::vector<QRgb> Palette;
    for (const TBox& B : Boxes) {
        uint64_t Sum[3] = {0, 0, 0}, N = 0;
        bool White = false;
        for (const auto& C : B.Colors) {
            for (int K = 0; K < 3; ++K) Sum[K] += uint64_t(Channel(C.first, K)) * C.second;
            N += C.second;
            White = White || C.first == 0xFFFFFF;
        }
        // Pure white stays pure white: the bars turn it into their colour.
        if (White) Palette.push_back(qRgb(255, 255, 255));
        else Palette.push_back(qRgb(int(Sum[0] / N), int(Sum[1] / N), int(Sum[2] / N)));
    }
    // White in a box of its own when the cut merged it with others.
    if (std::find(Palette.begin(), Palette.end(), qRgb(255, 255, 255)) == Palette.end()) {
        if (Palette.size() == 256) Palette.back() = qRgb(255, 255, 255);
        else Palette.push_back(qRgb(255, 255, 255));
    }
    while (Palette.size() < 256) Palette.push_back(qRgb(0, 0, 0));
    return Palette;
}

int Nearest(const std::vector<QRgb>& Palette, QRgb C) {
    int Best = 0, BestDistance = 1 << 30;
    for (size_t I = 0; I < Palette.size(); ++I) {
        const int DR = qRed(C) - qRed(Palette[I]), DG = qGreen(C) - qGreen(Palette[I]), DB = qBlue(C) - qBlue(Palette[I]);
        const int D = DR * DR * 3 + DG * DG * 4 + DB * DB * 2;
        if (D < BestDistance) {
            BestDistance = D;
            Best = int(I);
        }
    }
    return Best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: GenToolbarImages LIST OWN_FOLDER ICON_ROOT OUT_FOLDER\n");
        return 2;
    }
    const std::string List = argv[1], Own = argv[2], Icons = argv[3], Out = argv[4];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);

    std::vector<TEntry> Entries(1);   // picture 0 is blank
    for (const auto& [Number, Line] : ReadSourceLines(List)) {
        const size_t Tab = Line.find('\t');
        const size_t Colon = Line.find(':', Tab == std::string::npos ? 0 : Tab);
        if (Tab == std::string::npos || Colon == std::string::npos)
            GeneratorFail(List, Number, "expected: id, tab, kind:name");
        TEntry E;
        E.Id = uint32_t(std::stoul(Line.substr(0, Tab)));
        E.Kind = Line.substr(Tab + 1, Colon - Tab - 1);
        E.Name = Line.substr(Colon + 1);
        E.Line = Number;
        if (E.Kind != "breeze" && E.Kind != "adwaita" && E.Kind != "own")
            GeneratorFail(List, Number, "unknown source " + E.Kind);
        if (E.Id <= Entries.back().Id) GeneratorFail(List, Number, "ids must ascend");
        Entries.push_back(E);
    }
    // As many pictures as the list names: every command that can stand on a bar
    // has one, and the program reads the count from the id table.
    const int ImageCount = int(Entries.size());
    if (ImageCount <= PseudoCount) GeneratorFail(List, 0, "the list holds no command pictures");
    for (int K = 0; K < PseudoCount; ++K)
        if (Entries[size_t(ImageCount - PseudoCount + K)].Id != FirstPseudoId + uint32_t(K))
            GeneratorFail(List, 0, "the last 35 pictures must be the pseudo ids in order");

    QImage Strip(ImageCount * Cell, Cell, QImage::Format_RGB32);
    Strip.fill(Qt::white);
    {
        QPainter P(&Strip);
        P.setRenderHint(QPainter::Antialiasing);
        P.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int I = 1; I < ImageCount; ++I) {
            P.save();
            P.setClipRect(QRect(I * Cell, 0, Cell, Cell));
            DrawEntry(P, I * Cell, Entries[size_t(I)], List, Own, Icons);
            P.restore();
        }
    }
    std::map<uint32_t, uint32_t> Histogram;
    for (int Y = 0; Y < Strip.height(); ++Y)
        for (int X = 0; X < Strip.width(); ++X) ++Histogram[Strip.pixel(X, Y) & 0xFFFFFF];
    const std::vector<QRgb> Palette = MedianCut(Histogram);
    std::map<uint32_t, int> Mapped;
    QImage Indexed(Strip.size(), QImage::Format_Indexed8);
    Indexed.setColorTable(QList<QRgb>(Palette.begin(), Palette.end()));
    for (int Y = 0; Y < Strip.height(); ++Y) {
        for (int X = 0; X < Strip.width(); ++X) {
            const QRgb C = Strip.pixel(X, Y);
            auto It = Mapped.find(C & 0xFFFFFF);
            if (It == Mapped.end()) It = Mapped.emplace(C & 0xFFFFFF, Nearest(Palette, C)).first;
            Indexed.setPixel(X, Y, uint(It->second));
        }
    }

    std::filesystem::create_directories(Out + "/png");
    std::filesystem::create_directories(Out + "/toolbarimagecommands");
    const std::string PngPath = Out + "/png/TOOLBARIMAGES.png";
    if (!Indexed.save(QString::fromStdString(PngPath), "PNG")) GeneratorFail(PngPath, 0, "cannot write");
    std::string Ids;
    for (const TEntry& E : Entries)
        for (int K = 0; K < 4; ++K) Ids.push_back(char((E.Id >> (8 * K)) & 0xFF));
    const std::string IdsPath = Out + "/toolbarimagecommands/TOOLBARIMAGECOMMANDS";
    QFile IdsFile(QString::fromStdString(IdsPath));
    if (!IdsFile.open(QIODevice::WriteOnly) || IdsFile.write(Ids.data(), qint64(Ids.size())) != qint64(Ids.size()))
        GeneratorFail(IdsPath, 0, "cannot write");
    return 0;
}
