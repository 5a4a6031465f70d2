// The "calculate expression" command: sums what the selection's pieces evaluate
// to and puts the result on the clipboard, or finds an expression around the caret.
#include "document/Calculator.h"
#include "document/Doc.h"
#include "document/Par.h"
#include "foundation/DialogSupport.h"
#include "foundation/MsgBox.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// One byte per position of a paragraph piece, as plain text shows it, so that an
// error's place maps straight back to the document.
AnsiString CalcPieceText(const TDoc& Doc, int32_t ParIndex, int32_t From, int32_t To) {
    const TPar* P = Doc.Par(ParIndex);
    AnsiString Out;
    if (!P) return Out;
    // From is clamped first and To then gets From as its lower bound, so a reversed or overlong
    // range ends as an empty text and std::clamp never sees a low bound above its high one.
    From = std::clamp(From, 0, P->Length());
    To = std::clamp(To, From, P->Length());
    for (int32_t O = From; O < To; ++O) {
        const uint8_t C = P->CharAt(O);
        switch (C) {
        case tcTab: Out += '\t'; break;
        case tcNoBreakSpace: Out += '\xA0'; break;
        case tcNoBreakHyphen: Out += '-'; break;
        case tcEmDash: Out += '\x97'; break;
        case tcEnDash: Out += '\x96'; break;
        case tcEnSpace: case tcEmSpace: case tcQuarterEmSpace: Out += ' '; break;
        // A code below 32 without a case above still needs its byte; dropping it would shift the
        // positions after it.
        default: Out += C >= 32 ? char(C) : '\x01'; break;
        }
    }
    return Out;
}

constexpr int32_t CalcSoundEvent = 2660;
constexpr uint8_t CalcDetectQuestion = 34;

} // namespace

bool TDoc::CalculatorTryEvaluate(TExpressionCalculator& Calc, const AnsiString& Text, bool Silent, int32_t ParIndex,
                                 int32_t PieceStart, long double& Value) {
    if (Calc.TryEvaluate(Text, Value)) return true;
    if (!Silent) {
        // ErrorPos counts from the start of the piece. With a piece that starts at offset 12 and
        // an error at 3 of length 2, offsets 15 to 17 get selected.
        const int32_t Start = PieceStart + Calc.ErrorPos;
        SelectRange(ParIndex, Start, ParIndex, Start + Calc.ErrorLength, 0);
        MoveCaretTo(ParIndex, Start, 0, 0);
        ScrollCaretIntoView(0);
        ShowErrorBoxFmt("Calculation error: %s.", Calc.ErrorMessage);
    }
    return false;
}

void TDoc::CalculateExpression() {
    // Without a selection the command at most selects an expression and then returns; the
    // calculation itself takes a second call.
    if (!HasSelection()) {
        const int Answer = ShowOptionalMessageBox(
            "No calculable expression is currently selected in this document.\rWould you like Quenvale to try to "
            "detect, then select such an expression in the document?",
            mkConfirmation, CalcDetectQuestion);
        if (Answer == mrYes) {
            if (!DetectExpressionAtCaret())
                ShowInfoBox("Quenvale could not detect any calculable expression in this document.\rPlease, select "
                            "the desired expression manually and try again.");
        } else {
            ShowInfoBoxFmt("The \"%s\" operation can only be applied to a selection of text.\rMake a selection and "
                           "try again.",
                           "calculate expression");
        }
        return;
    }
    // One calculator serves all the pieces, because its currencies and two-decimals mark must
    // build up over the whole selection before FormatResult reads them.
    TExpressionCalculator Calc;
    long double Sum = 0;
    bool Failed = false;
    // The selection changes when an error is shown; the ranges are taken first.
    TPooledFragment Ranges(CloneFragment(*Selection));
    for (int32_t R = 0; R < Ranges->RangeCount(); ++R) {
        const TDocRange Range = *Ranges->GetRange(R);
        // Each paragraph of a range is an expression of its own and the values are added:
        // paragraphs "10", "2*3" and "4" give 20.
        for (int32_t P = Range.Start.Par; P <= Range.End.Par; ++P) {
            const int32_t From = P == Range.Start.Par ? Range.Start.Offset : 0;
            int32_t To = P == Range.End.Par ? Range.End.Offset : ParLength(P);
            // A piece that reaches the paragraph's end stops before the end code.
            To = std::min(To, std::max(0, ParLength(P) - 1));
            if (To <= From) continue;
            long double Value = 0;
            if (!CalculatorTryEvaluate(Calc, CalcPieceText(*this, P, From, To), false, P, From, Value)) {
                Failed = true;
                break;
            }
            Sum += Value;
        }
    }
    if (Failed) return;
    // The test is made on the value as a double, so a sum that only a long double could hold also
    // counts as overflow.
    if (!std::isfinite(double(Sum))) {
        ShowErrorBoxFmt("Calculation error: %s.", "overflow");
        return;
    }
    PutCalculationResultOnClipboard(Calc.FormatResult(Sum));
    PlayEventSound(CalcSoundEvent);
    RequestUIUpdate();
}

bool TDoc::DetectExpressionAtCaret() {
    const int32_t L = ParLength(Caret.Par);
    const int32_t C = std::clamp(Caret.Offset, 0, std::max(0, L - 1));
    // B and A are the positions taken before and after the caret, 32 each at first; the
    // paragraph's end code stays out.
    int32_t B = std::min(C, 32);
    int32_t A = std::max(0, std::min(32, L - C - 1));
    // What one side cannot use goes to the other, up to 64 together. With the caret at 10 in a
    // paragraph of length 101, B is 10 and A grows from 32 to 54.
    if (B == 32 && A < 32) B = std::min(C, 64 - A);
    else if (A == 32 && B < 32) A = std::max(0, std::min(64 - B, L - C - 1));
    if (A + B == 0) return false;
    const AnsiString Window = CalcPieceText(*this, Caret.Par, C - B, C + A);
    TExpressionCalculator Calc;
    int32_t BestStart = 0, BestEnd = 0;
    // Tries every stretch of the window that contains or touches the caret, longest left part
    // first; a 32 + 32 window means 33 * 33 - 1 = 1088 evaluations.
    for (int32_t N = B; N >= 0; --N) {
        for (int32_t K = 0; K <= A; ++K) {
            if (N + K == 0) continue;
            long double Value = 0;
            int32_t S = B - N, E = B + K;
            // Most stretches are expected to fail, so the evaluator is called directly and no
            // error is shown or selected.
            if (!Calc.TryEvaluate(Window.substr(size_t(S), size_t(E - S)), Value)) continue;
            while (S < E && (Window[size_t(S)] == ' ' || Window[size_t(S)] == '/' || Window[size_t(S)] == ':')) ++S;
            while (E > S && Window[size_t(E - 1)] == ' ') --E;
            // Lengths are compared after trimming, so blanks at the ends win nothing; on a tie the
            // stretch found first stays.
            if (E - S > BestEnd - BestStart) {
                BestStart = S;
                BestEnd = E;
            }
        }
    }
    if (BestEnd == BestStart) return false;
    const int32_t Base = C - B;
    SelectRange(Caret.Par, Base + BestStart, Caret.Par, Base + BestEnd, 0);
    ScrollCaretIntoView(0);
    return true;
}

} // namespace qv
