/*
 * Breaks caret-marked text into lines and turns each line into runs of one format.
 * LayoutMessageText uses a fresh builder per line but passes them one running format, so a style
 * switched on in one line carries into the next. Each line records the format it starts with,
 * which lets MessageLineRuns replay its codes without reading earlier lines. Layout, runs and
 * stripping all skip a caret together with one whole UTF-8 character, and must keep doing so alike
 * for the byte offsets to agree.
 */
#include "foundation/MessageFormat.h"

#include "foundation/Constants.h"

#include <algorithm>

namespace qv {

const char MessageFormatCodes[] = "dbiusARBGCFp";

namespace {

// The lead byte gives the length, and a stray continuation byte counts as 1. The result is cut at
// the end of the text: a final 0xE2 gives 1, not 3.
size_t MessageCharLength(const std::string& Text, size_t At) {
    unsigned char C = static_cast<unsigned char>(Text[At]);
    size_t Length = C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : C >= 0xC0 ? 2 : 1;
    return std::min(Length, Text.size() - At);
}

// Bytes from 0x80 up belong to non-ASCII characters and count as word characters without a look at
// WordSeparators.
bool MessageIsWordChar(unsigned char C) { return C >= 0x80 || !WordSeparators.Contains(C); }

// A single word character, optionally followed by one blank: such a run is kept
// on its line even when it reaches past the edge.
bool MessageIsSingleWordChar(const std::string& Run) {
    if (Run.empty()) return false;
    size_t First = MessageCharLength(Run, 0);
    if (!MessageIsWordChar(static_cast<unsigned char>(Run[0]))) return false;
    // "a" and "a " qualify, "ab" does not; a two-byte letter with a blank is 3 bytes and does.
    return Run.size() == First || (Run.size() == First + 1 && Run[First] == ' ');
}

// Lays out one line per object, since the counters are not reset. Characters gather in a pending
// run, and Commit moves that run into the line or refuses it. Only committed bytes and codes count
// in FLength, so a refused run starts the next line.
class TMessageLineBuilder {
public:
    TMessageLineBuilder(const std::string& Text, int32_t Available, TMessageMeasurer& Measurer,
                        TMessageFormat& Running, const TMessageFormat& Default)
        : FText(Text), FAvailable(Available), FMeasurer(Measurer), FRunning(Running), FDefault(Default) {}

    TMessageLine Layout(int32_t Start) {
        TMessageLine Line;
        Line.StartFormat = FRunning;
        Line.Start = Start;
        size_t Pos = size_t(Start);
        bool Broken = false;
        while (Pos < FText.size()) {
            if (FText[Pos] == '^') {
                // Pending text must be measured before the code changes FRunning. It also means
                // that a run never spans a code.
                if (FPendingBytes > 0 && !Commit()) {
                    Broken = true;
                    break;
                }
                if (FEndLine) {
                    Broken = true;
                    break;
                }
                char Code = Pos + 1 < FText.size() ? FText[Pos + 1] : 0;
                size_t Skip = 1 + (Pos + 1 < FText.size() ? MessageCharLength(FText, Pos + 1) : 0);
                ApplyMessageFormatCode(Code, FRunning, FDefault);
                FLength += int32_t(Skip);
                Pos += Skip;
                // The "^p" is already counted in FLength, so the next line starts behind it.
                if (Code == 'p') {
                    Broken = true;
                    break;
                }
                continue;
            }
            size_t CharLength = MessageCharLength(FText, Pos);
            bool Blank = FText[Pos] == ' ';
            AddPending(Pos, CharLength);
            Pos += CharLength;
            if (Blank) {
                // A blank that does not fit stays pending and joins what follows.
                if (Commit() && FEndLine) {
                    Broken = true;
                    break;
                }
            } else if (Pos < FText.size() && FText[Pos] == ' ') {
                // The blank is measured with its word. With a width of 5 and 1 per character, "abc
                // def" commits "abc " (4), then refuses "def" (4 + 3 > 5), giving a line of 4
                // bytes.
                AddPending(Pos, 1);
                ++Pos;
                if (!Commit() || FEndLine) {
                    Broken = true;
                    break;
                }
            }
        }
        // The last word has no blank after it to trigger its commit. If refused here, it is left
        // for another line.
        if (!Broken && FPendingBytes > 0) Commit();
        // Every line takes at least one character, so laying out always ends.
        if (FLength == 0) FLength = int32_t(MessageCharLength(FText, size_t(Start)));
        Line.Length = FLength;
        return Line;
    }

private:
    void AddPending(size_t Pos, size_t Bytes) {
        if (FPendingBytes == 0) FPendingStart = Pos;
        FPendingBytes += Bytes;
        ++FPendingChars;
    }

    // False when the run is refused: it does not fit, the line already holds
    // characters, and it is more than a single word character.
    bool Commit() {
        std::string Run = FText.substr(FPendingStart, FPendingBytes);
        int32_t Width = FMeasurer.TextWidth(Run, FRunning);
        bool Fits = FUsed + Width <= FAvailable;
        // FCommitted counts characters but not codes, so the first text of a line is accepted
        // however wide it is, even behind codes.
        if (!Fits && FCommitted > 0 && !MessageIsSingleWordChar(Run)) return false;
        FLength += int32_t(FPendingBytes);
        FUsed += Width;
        FCommitted += FPendingChars;
        size_t Next = FPendingStart + FPendingBytes;
        FPendingBytes = 0;
        FPendingChars = 0;
        // A run past the edge closes the line, except right before "^p": closing there would leave
        // the "^p" to make an extra empty line.
        if (!Fits && FText.compare(Next, 2, "^p") != 0) FEndLine = true;
        return true;
    }

    const std::string& FText;
    int32_t FAvailable;
    TMessageMeasurer& FMeasurer;
    TMessageFormat& FRunning;
    const TMessageFormat& FDefault;
    int32_t FLength = 0;
    int32_t FUsed = 0;
    int32_t FCommitted = 0;
    size_t FPendingStart = 0;
    size_t FPendingBytes = 0;
    int32_t FPendingChars = 0;
    bool FEndLine = false;
};

} // namespace

TColor MessageFormatColor(int32_t ColorIndex, TColor TextColor) {
    switch (ColorIndex) {
    case 6: return RGB(255, 0, 0);
    case 7: return RGB(0, 0, 255);
    case 8: return RGB(0, 128, 0);
    case 9: return RGB(100, 149, 237);
    case 10: return RGB(255, 0, 255);
    default: return TextColor;
    }
}

// The style fields must hold 0 or 1 for the toggles to work. Colour codes set rather than toggle,
// so a repeated one changes nothing, and 'd' resets styles and colour together.
bool ApplyMessageFormatCode(char Code, TMessageFormat& Format, const TMessageFormat& Default) {
    switch (Code) {
    case 'd': Format = Default; return true;
    case 'b': Format.Bold ^= 1; return true;
    case 'i': Format.Italic ^= 1; return true;
    case 'u': Format.Underline ^= 1; return true;
    case 's': Format.StrikeOut ^= 1; return true;
    case 'A': Format.ColorIndex = 5; return true;
    case 'R': Format.ColorIndex = 6; return true;
    case 'B': Format.ColorIndex = 7; return true;
    case 'G': Format.ColorIndex = 8; return true;
    case 'C': Format.ColorIndex = 9; return true;
    case 'F': Format.ColorIndex = 10; return true;
    default: return false;
    }
}

std::vector<TMessageLine> LayoutMessageText(const std::string& Text, int32_t AvailableWidth,
                                            const TMessageFormat& Default, TMessageMeasurer& Measurer) {
    std::vector<TMessageLine> Lines;
    // Declared outside the loop because the builders change it through a reference. An empty text
    // gives no lines.
    TMessageFormat Running = Default;
    int32_t Offset = 0;
    while (Offset < int32_t(Text.size())) {
        TMessageLineBuilder Builder(Text, AvailableWidth, Measurer, Running, Default);
        Lines.push_back(Builder.Layout(Offset));
        Offset += Lines.back().Length;
    }
    return Lines;
}

// Default must be the one used for the layout, or a 'd' code would restore another format. "a^bc"
// gives "a" in the start format and "c" with bold toggled; a line of codes alone gives no runs.
std::vector<TMessageRun> MessageLineRuns(const std::string& Text, const TMessageLine& Line,
                                         const TMessageFormat& Default) {
    std::vector<TMessageRun> Runs;
    TMessageFormat Format = Line.StartFormat;
    std::string Current;
    size_t End = std::min(Text.size(), size_t(Line.Start) + size_t(Line.Length));
    for (size_t Pos = size_t(Line.Start); Pos < End;) {
        if (Text[Pos] == '^') {
            if (!Current.empty()) Runs.push_back({Current, Format});
            Current.clear();
            char Code = Pos + 1 < Text.size() ? Text[Pos + 1] : 0;
            ApplyMessageFormatCode(Code, Format, Default);
            Pos += 1 + (Pos + 1 < Text.size() ? MessageCharLength(Text, Pos + 1) : 0);
            continue;
        }
        Current += Text[Pos];
        ++Pos;
    }
    if (!Current.empty()) Runs.push_back({Current, Format});
    return Runs;
}

// Codes vanish without a substitute, line ends included: "a^pb" becomes "ab", and so does "a^^b".
std::string StripMessageFormatCodes(const std::string& Text) {
    std::string Result;
    for (size_t Pos = 0; Pos < Text.size();) {
        if (Text[Pos] == '^') {
            Pos += 1 + (Pos + 1 < Text.size() ? MessageCharLength(Text, Pos + 1) : 0);
            continue;
        }
        Result += Text[Pos++];
    }
    return Result;
}

} // namespace qv
