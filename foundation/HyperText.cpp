/*
 * Builds, lays out and searches text whose links, colours, boxes and indents are marked by control
 * characters. The Make functions write the codes that CollectHyperLinks later reads back.
 * LayoutHyperLines cuts the text into lines that follow each other without gaps and stores one
 * width per character, zero for codes that take no room. HyperLineStartX and HyperLineCharAt use
 * these widths to turn an x coordinate into a text position, and FindHyperLink turns that into a
 * link. Positions index the original text, so lines and links hold only for the text they were
 * made from.
 */
#include "foundation/HyperText.h"
#include "foundation/Units.h"

#include "foundation/DialogSupport.h"
#include "platform/WinApi.h"

#include <algorithm>

namespace qv {

namespace {

WideString HyperNumber(int64_t Value) {
    std::string Digits = std::to_string(Value);
    return WideString(Digits.begin(), Digits.end());
}

// A decimal number from From up to the first character that is not part of it;
// clamped to 32 bits. Empty text: false.
bool HyperParseNumber(const WideString& Text, size_t From, size_t To, int64_t& Value) {
    // Only an empty range or a lone minus fails. Text that starts with another character succeeds
    // with 0.
    bool Negative = From < To && Text[From] == u'-';
    if (Negative) ++From;
    if (From >= To) return false;
    int64_t Number = 0;
    for (size_t I = From; I < To; ++I) {
        char16_t C = Text[I];
        if (C < u'0' || C > u'9') break;
        // Clamped at each digit, so the next multiplication by ten cannot overflow 64 bits.
        Number = std::min<int64_t>(Number * 10 + (C - u'0'), int64_t(UINT32_MAX));
    }
    Value = Negative ? -Number : Number;
    return true;
}

// The position of the closing code of a bracketed code at Open, or the text's end.
size_t HyperClosing(const WideString& Text, size_t Open, char16_t Code) {
    // An unclosed code gives the text's size, so callers that step past the closer must allow for
    // ending beyond the text.
    size_t Close = Text.find(Code, Open + 1);
    return Close == WideString::npos ? Text.size() : Close;
}

// Parsed numbers reach 4294967295, more than an int32_t holds; such an id becomes 2147483647
// instead of wrapping to a negative one.
int32_t HyperClampInt(int64_t Value) { return int32_t(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX)); }

std::string HyperToUtf8(const WideString& Text) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        uint32_t C = Text[I];
        if (C >= 0xD800 && C < 0xDC00 && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A
            // surrogate without its partner falls through and is written as three bytes.
            C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            ++I;
        }
        if (C < 0x80) {
            Out += char(C);
        } else if (C < 0x800) {
            // For example, 0xE9 becomes C3 A9.
            Out += char(0xC0 | (C >> 6));
            Out += char(0x80 | (C & 0x3F));
        } else if (C < 0x10000) {
            Out += char(0xE0 | (C >> 12));
            Out += char(0x80 | ((C >> 6) & 0x3F));
            Out += char(0x80 | (C & 0x3F));
        } else {
            Out += char(0xF0 | (C >> 18));
            Out += char(0x80 | ((C >> 12) & 0x3F));
            Out += char(0x80 | ((C >> 6) & 0x3F));
            Out += char(0x80 | (C & 0x3F));
        }
    }
    return Out;
}

// The state just after the last blank of a line. Going back there must also restore the format,
// because the codes after the blank are read again for the next line.
struct THyperBreak {
    bool Valid = false;
    size_t Position = 0;
    int32_t Extent = 0;
    THyperFormat Format;
};

} // namespace

// The target must directly follow the link code, as CollectHyperLinks looks for it only there.
// Text must hold no link code of its own, since that would close the link early.
WideString MakeHyperLink(int32_t Id, const WideString& Text) {
    return WideString(1, hcLink) + char16_t(hcTargetStart) + HyperNumber(Id) + char16_t(hcTargetEnd) + Text +
           char16_t(hcLink);
}

WideString MakeHyperLink2(int32_t Id, int32_t SubId, const WideString& Text) {
    return WideString(1, hcLink) + char16_t(hcTargetStart) + HyperNumber(Id) + u':' + HyperNumber(SubId) +
           char16_t(hcTargetEnd) + Text + char16_t(hcLink);
}

// Fits codes that open and close with the same character, such as the text colour, background and
// swatch.
WideString HyperColorCode(char16_t Code, TColor Color) { return Code + HyperNumber(Color) + Code; }

THyperMetrics THyperMetrics::ForScreen(int32_t Dpi) {
    THyperMetrics M;
    auto Scale = [Dpi](int32_t Length) { return MulDiv(Length, Dpi, 96); };
    // Forced odd so that the plus and minus strokes have a middle pixel: at 192 dpi, 18 becomes
    // 19.
    M.ExpandBox = Scale(9) | 1;
    M.CheckBox = Scale(13);
    M.LeftMargin = Scale(8);
    M.FirstIndent = Scale(12);
    M.SecondIndent = 22;
    M.BoxGap = ScaleToUIFont(4);
    M.CheckGap = ScaleToUIFont(5);
    M.PictureWidth = Scale(16);
    M.TopMargin = ScaleToUIFont(4);
    return M;
}

// Walks the text once, carrying the running format from line to line. A line ends at a line end,
// around a rule, or where the next character or picture does not fit. Each line takes at least one
// character, even when Width is too small or negative, so the loop always advances.
std::vector<THyperBoxLine> LayoutHyperLines(const WideString& Text, int32_t Width, const THyperMetrics& Metrics,
                                            THyperMeasurer& Measurer, TColor TextColor, TColor Background,
                                            TColor AltColor) {
    std::vector<THyperBoxLine> Lines;
    THyperFormat Running;
    Running.TextColor = TextColor;
    Running.Background = Background;
    const size_t N = Text.size();
    size_t Pos = 0;
    while (Pos < N) {
        THyperBoxLine Line;
        Line.Start = int32_t(Pos);
        Line.StartFormat = Running;
        Line.Background = Running.Background;
        bool Content = false;
        // The indent counts as part of the line's extent, and so of the width tested for wrapping.
        int32_t Extent = Metrics.IndentOf(Line.StartFormat);
        THyperBreak Break;
        size_t I = Pos;
        size_t End = N;   // where the line ends (exclusive)
        auto Zero = [&](size_t Count) { Line.Widths.insert(Line.Widths.end(), Count, 0); };
        // What does not fit ends the line: back at the last blank when there is
        // one (what came after it goes to the next line), else just before it.
        auto Overflow = [&](size_t At) {
            if (Break.Valid) {
                End = Break.Position;
                Extent = Break.Extent;
                Running = Break.Format;
                // Drops the widths of the characters handed to the next line.
                Line.Widths.resize(End - Pos);
            } else {
                End = At;
            }
        };
        while (I < N) {
            char16_t C = Text[I];
            // Codes that span several characters are consumed whole.
            if (C == hcTargetStart || C == hcData || C == hcTextColor || C == hcBackground) {
                char16_t Closer = C == hcTargetStart ? char16_t(hcTargetEnd) : C;
                size_t Close = HyperClosing(Text, I, Closer);
                int64_t Value = 0;
                bool HasValue = HyperParseNumber(Text, I + 1, Close, Value);
                if (C == hcTextColor) Running.TextColor = HasValue ? TColor(Value) : TextColor;
                if (C == hcBackground) {
                    Running.Background = HasValue ? TColor(Value) : Background;
                    // A background set before any content colours this whole line; set later, it
                    // first shows on the next line.
                    if (!Content) {
                        Line.Background = Running.Background;
                        Line.StartFormat.Background = Running.Background;
                    }
                }
                size_t Next = std::min(Close + 1, N);
                // Every character needs its entry, even inside a code, because painting and
                // hit-testing index Widths by position.
                Zero(Next - I);
                I = Next;
                continue;
            }
            if (C == hcPicture || C == hcSwatch) {
                size_t Close = HyperClosing(Text, I, C);
                size_t Next = std::min(Close + 1, N);
                int32_t W = Metrics.PictureWidth;
                // With a Width of 100, a picture of 16 at 90 would reach 106 and moves on. At the
                // line's very start it stays, however narrow the box.
                if (Extent + W > Width && I > Pos) {
                    Overflow(I);
                    break;
                }
                // The opening code carries the whole width and the rest of the code zero, so a hit
                // on the picture gives the opening code's position.
                Line.Widths.push_back(W);
                Zero(Next - I - 1);
                Extent += W;
                Content = true;
                I = Next;
                continue;
            }
            int32_t W = 0;
            // Set only for printable characters. Blanks and boxes may reach past Width without
            // wrapping, so a blank at the edge stays on the line it ends.
            bool CanEndLine = false;
            switch (C) {
            case hcLink:
            case hcInactiveLink:
            case hcTargetEnd:
                break;
            case hcExpanded:
            case hcCollapsed:
            case hcBoxSpace:
                W = Metrics.ExpandBox + Metrics.BoxGap;
                Content = true;
                break;
            case hcUncheckedBox:
            case hcCheckedBox:
                W = Metrics.CheckBox + Metrics.CheckGap;
                Content = true;
                break;
            case hcBold: Running.Bold = !Running.Bold; break;
            case hcAltColor: Running.TextColor = Running.TextColor == AltColor ? TextColor : AltColor; break;
            case hcFirstIndent:
            case hcSecondIndent:
            case hcCentre: {
                bool& Flag = C == hcFirstIndent ? Running.FirstIndent : C == hcSecondIndent ? Running.SecondIndent : Running.Centred;
                Flag = !Flag;
                if (!Content) {
                    // Before the line's first content, the switch is part of the line's own format.
                    Line.StartFormat.FirstIndent = Running.FirstIndent;
                    Line.StartFormat.SecondIndent = Running.SecondIndent;
                    Line.StartFormat.Centred = Running.Centred;
                    Extent = Metrics.IndentOf(Line.StartFormat);
                }
                break;
            }
            case hcLineEnd:
            case hcRule:
                break;
            case u' ':
                W = Measurer.CharWidth(u' ', Running.Bold);
                Content = true;
                break;
            default:
                if (C >= 32) {
                    // Measured like a blank but handled like a letter, so a line is never broken
                    // after it.
                    W = Measurer.CharWidth(C == hcNoBreakSpace ? u' ' : C, Running.Bold);
                    CanEndLine = true;
                }
                break;
            }
            if (C == hcRule) {
                if (I == Pos) {
                    Line.IsRule = true;
                    Line.Widths.push_back(0);
                    End = I + 1;
                } else {
                    // A rule that is not at the line's start ends the line before it and is read
                    // again as the first character of the next.
                    End = I;
                }
                break;
            }
            if (C == hcLineEnd) {
                Line.Widths.push_back(0);
                // The line end belongs to the line it closes, so a text that finishes with one
                // gets no empty line after it.
                End = I + 1;
                break;
            }
            // With a Width of 50 and characters of 10, "ab cdef" overflows at the e, which would
            // reach 60. The line goes back to "ab " and "cdef" starts the next.
            if (CanEndLine && Extent + W > Width && I > Pos) {
                Overflow(I);
                break;
            }
            if (CanEndLine) Content = true;
            Line.Widths.push_back(W);
            Extent += W;
            ++I;
            if (C == u' ') {
                Break.Valid = true;
                Break.Position = I;
                Break.Extent = Extent;
                Break.Format = Running;
            }
        }
        Line.Length = int32_t(End - Pos);
        Line.Widths.resize(size_t(Line.Length), 0);
        Line.Width = Extent;
        Lines.push_back(std::move(Line));
        Pos = End;
    }
    return Lines;
}

// The first link code opens a link and the next one of either kind closes it, so links cannot
// nest. They come out in text order, and one left open at the text's end is not returned.
std::vector<THyperBoxHLink> CollectHyperLinks(const WideString& Text) {
    std::vector<THyperBoxHLink> Links;
    THyperBoxHLink Current;
    bool Open = false;
    const size_t N = Text.size();
    size_t I = 0;
    while (I < N) {
        char16_t C = Text[I];
        if (C != hcLink && C != hcInactiveLink) {
            ++I;
            continue;
        }
        if (Open) {
            Current.End = int32_t(I);
            Links.push_back(Current);
            Open = false;
            ++I;
            continue;
        }
        Current = THyperBoxHLink{};
        Current.Inactive = C == hcInactiveLink;
        Current.Start = int32_t(I);
        Open = true;
        size_t Next = I + 1;
        if (Next < N && Text[Next] == hcTargetStart) {
            size_t Close = HyperClosing(Text, Next, hcTargetEnd);
            size_t Colon = Text.find(u':', Next + 1);
            // Also covers a text with no colon, where find gives npos. A colon in the link's own
            // text is thus not taken for the one between Id and SubId.
            if (Colon > Close) Colon = Close;
            int64_t Value = 0;
            if (HyperParseNumber(Text, Next + 1, Colon, Value)) Current.Id = HyperClampInt(Value);
            if (Colon < Close && HyperParseNumber(Text, Colon + 1, Close, Value)) Current.SubId = HyperClampInt(Value);
            Next = Close + 1;
            if (Next < N && Text[Next] == hcData) {
                size_t DataEnd = HyperClosing(Text, Next, hcData);
                Current.Data = HyperToUtf8(Text.substr(Next + 1, DataEnd - Next - 1));
                Next = DataEnd + 1;
            }
        }
        // Continues behind the target and data, so nothing inside them is read as a link code.
        I = Next;
    }
    return Links;
}

int FindHyperLink(const std::vector<THyperBoxHLink>& Links, int32_t Position, bool SkipInactive) {
    for (size_t I = 0; I < Links.size(); ++I)
        if (Links[I].Contains(Position)) return SkipInactive && Links[I].Inactive ? -1 : int(I);
    return -1;
}

int32_t HyperLineStartX(const THyperBoxLine& Line, const THyperMetrics& Metrics, int32_t LayoutWidth) {
    int32_t X = Metrics.IndentOf(Line.StartFormat);
    // Line.Width includes the indent: with 200 to fill, an indent of 12 and text of 88, the text
    // starts at 12 + 50 = 62.
    if (Line.StartFormat.Centred) X += (LayoutWidth - Line.Width) / 2;
    return X;
}

// X counts from the layout's origin, so the caller first takes off the margin and scroll offset.
// Characters without width cannot be hit: with widths 0, 10, 10 from 0, an X of 12 gives the
// third. Left or right of the content gives -1.
int32_t HyperLineCharAt(const THyperBoxLine& Line, const THyperMetrics& Metrics, int32_t LayoutWidth, int32_t X) {
    int32_t Left = HyperLineStartX(Line, Metrics, LayoutWidth);
    for (size_t K = 0; K < Line.Widths.size(); ++K) {
        int32_t W = Line.Widths[K];
        if (W > 0 && X >= Left && X < Left + W) return Line.Start + int32_t(K);
        Left += W;
    }
    return -1;
}

int32_t MaxHyperLineWidth(const std::vector<THyperBoxLine>& Lines) {
    int32_t Widest = 0;
    for (const THyperBoxLine& Line : Lines) Widest = std::max(Widest, Line.Width);
    return Widest;
}

} // namespace qv
