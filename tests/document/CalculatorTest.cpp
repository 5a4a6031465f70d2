// The expression calculator: values, errors with their places, result text, and
// the command over a document's selection.
#include "document/Calculator.h"
#include "document/Doc.h"
#include "foundation/MsgBox.h"
#include "platform/Locale.h"
#include "tests/document/EditTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace QV_FILE_NS {

struct TValueCase {
    const char* Text;
    long double Expected;
};

// The locale's separator stands where the cases write ".".
std::string Localised(std::string Text) {
    for (char& C : Text)
        if (C == '.') C = LocaleDecimalSeparator();
    return Text;
}

TEST(Calculator, Values) {
    // A percentage after plus or minus is taken of the left operand, so 200 + 10% is 200 + 20;
    // after * or / it is a plain fraction, so 200 / 50% is 400. Adjacent brackets multiply, a
    // leading slash gives the reciprocal, and 8 - 2 - 1 groups from the left.
    const TValueCase Cases[] = {
        {"12.50 + 3 * 4", 24.5L},
        {"2(3+4)", 14},
        {"(1+2)(3+4)", 21},
        {"1.5E+3", 1500},
        {"2E3", 2000},
        {"2e-3 * 1000", 2},
        {"12,5 * 2", 25},
        {"200 + 10%", 220},
        {"200 - 10%", 180},
        {"200 * 50%", 100},
        {"200 / 50%", 400},
        {"-5 + 2", -3},
        {"10 / 4", 2.5L},
        {"10 : 4", 2.5L},
        {"6 \xB7 7", 42},
        {"/4", 0.25L},
        {"  7  ", 7},
        {"12 dollars * 2", 24},
        {"$12.50 + $3", 15.5L},
        {"2 (3)", 6},
        {"(2)3", 6},
        {"((((1))))", 1},
        {"8 - 2 - 1", 5},
    };
    for (const auto& C : Cases) {
        TExpressionCalculator Calc;
        long double V = 0;
        // Stops the test at the first failure, because V holds no result to compare after one.
        ASSERT_TRUE(Calc.TryEvaluate(C.Text, V)) << C.Text << ": " << Calc.ErrorMessage;
        EXPECT_NEAR(double(V), double(C.Expected), 1e-9) << C.Text;
    }
}

// Pos and Length mark the faulty part as character offsets in Text; a length of 0 marks a point
// between characters.
struct TErrorCase {
    const char* Text;
    std::string Message;
    int32_t Pos;
    int32_t Length;
};

TEST(Calculator, ErrorsCarryMessageAndPlace) {
    // Division by zero is placed after the divisor: "5 / (2 - 2)" has 11 characters, so the
    // position is its end. In the last case each factor fits an 80-bit long double, whose limit is
    // near 1e4932, but the product 1e8000 does not, so all 15 characters are marked.
    const TErrorCase Cases[] = {
        {"2 E3", "invalid number \"E3\"", 2, 2},
        {"1,000.50", "invalid number \"" + Localised("1.000.50") + "\"", 0, 8},
        {"5 / (2 - 2)", "division by zero", 11, 0},
        {"(3 + 4", "closing bracket \")\" expected", 6, 0},
        {"", "expression expected", 0, 0},
        {"3 +", "expression expected", 3, 0},
        {"abc", "invalid number \"abc\"", 0, 3},
        {"1e99999", "overflow", 0, 7},
        {"1e4000 * 1e4000", "overflow", 0, 15},
    };
    for (const auto& C : Cases) {
        TExpressionCalculator Calc;
        long double V = 0;
        EXPECT_FALSE(Calc.TryEvaluate(C.Text, V)) << C.Text;
        EXPECT_EQ(Calc.ErrorMessage, C.Message) << C.Text;
        EXPECT_EQ(Calc.ErrorPos, C.Pos) << C.Text;
        EXPECT_EQ(Calc.ErrorLength, C.Length) << C.Text;
    }
}

TEST(Calculator, LongInvalidNumberIsCutAndDeepNestingIsRefused) {
    TExpressionCalculator Calc;
    long double V = 0;
    EXPECT_FALSE(Calc.TryEvaluate(std::string(80, 'x'), V));
    // The message quotes the first 64 of the 80 characters and adds dots, which bounds its length.
    EXPECT_EQ(Calc.ErrorMessage, "invalid number \"" + std::string(64, 'x') + "...\"");

    // The brackets are balanced, so depth alone is the reason for refusal. The same calculator is
    // used again, and its new message must replace the previous one.
    const std::string Deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_FALSE(Calc.TryEvaluate(Deep, V));
    EXPECT_EQ(Calc.ErrorMessage, "expression too deeply nested");
}

TEST(Calculator, ResultTextKeepsTwoDecimalsAndCurrency) {
    // A dollar amount shows two decimals, a plain whole number none, and 2 / 3 is rounded to six.
    // The pound literal is split in two because a hex escape takes every hex digit that follows,
    // so the 5 would otherwise become part of it.
    struct TCase {
        const char* Text;
        std::string Result;
    } Cases[] = {
        {"$12.50 + $3", Localised("$15.50")},
        {"10 + 5", "15"},
        {"1 / 8", Localised("0.125")},
        {"2 / 3", Localised("0.666667")},
        {"10 euro + 2", "12 \x80"},
        {"3 EUR", "3 EUR"},
        {"usd 4", "USD4"},
        {"\xA3" "5", "\xA3" "5"},
        {"5\xA5", "5\xA5"},
        {"1e12", Localised("1.000000e+12")},
    };
    for (const auto& C : Cases) {
        TExpressionCalculator Calc;
        long double V = 0;
        ASSERT_TRUE(Calc.TryEvaluate(C.Text, V)) << C.Text;
        // FormatResult receives only the number, so the currency comes from what TryEvaluate left
        // in Calc; the evaluation has to come first.
        EXPECT_EQ(Calc.FormatResult(V), C.Result) << C.Text;
    }
}

TEST(Calculator, Splitters) {
    const auto A = TExpressionCalculator::ScanAdditive("-3 + 4", 6);
    EXPECT_EQ(A.Sign, '-');
    // The leading minus is reported as the sign and not as a split; index 3 is the plus.
    EXPECT_EQ(A.Split, 3);
    // A split equal to the length means that no operator was found.
    EXPECT_EQ(TExpressionCalculator::ScanAdditive("1E-5", 4).Split, 4);   // exponent sign
    EXPECT_EQ(TExpressionCalculator::ScanAdditive("(1-2)", 5).Split, 5);  // inside brackets
    const auto M = TExpressionCalculator::ScanMultiplicative("/2*3", 4);
    EXPECT_EQ(M.Operator, '/');
    // The leading slash is returned as the operator, and the split is the index of the star after
    // it.
    EXPECT_EQ(M.Split, 2);
    EXPECT_EQ(TExpressionCalculator::ScanMultiplicative("2E", 2).Split, 1);   // a final E splits
    EXPECT_EQ(TExpressionCalculator::ScanMultiplicative("2E5", 3).Split, 3);
}

// ---------------------------------------------------------------------------
// The command

std::unique_ptr<TDoc> DocWithLines(std::initializer_list<std::string> Lines) {
    auto Doc = std::make_unique<TDoc>(true);
    int32_t I = 0;
    for (const auto& L : Lines) test::SetParContent(*Doc, I++, test::TextPar(L));
    return Doc;
}

// The sink keeps a pointer to this object, so the destructor has to remove it before the object is
// gone. Calls tells a result that was never delivered from one that was empty.
struct TClipboardCapture {
    std::string Text;
    int32_t Calls = 0;
    TClipboardCapture() {
        SetCalculationResultSink([this](const AnsiString& T) {
            Text = T;
            ++Calls;
            return true;
        });
    }
    ~TClipboardCapture() { SetCalculationResultSink(nullptr); }
};

TEST(CalculatorCommand, SumsThePiecesOfTheSelection) {
    auto Doc = DocWithLines({"10", "20", "x"});
    // Ends at offset 0 of the third paragraph, so the "x" is not evaluated and 10 + 20 gives 30.
    Doc->SelectRange(0, 0, 2, 0, 0);
    TClipboardCapture Clip;
    TMessageBoxScript Script;
    Doc->CalculateExpression();
    EXPECT_EQ(Clip.Text, "30");
    EXPECT_TRUE(Script.Questions.empty());
}

TEST(CalculatorCommand, AFailingPieceSelectsItsErrorAndGivesNoResult) {
    auto Doc = DocWithLines({"10", "5 / (2 - 2)", "7"});
    // The selection takes in the 7 as well. The pieces before and after the bad one are valid, but
    // no partial sum may reach the sink.
    Doc->SelectRange(0, 0, 2, 1, 0);
    TClipboardCapture Clip;
    TMessageBoxScript Script({mrOk});
    Doc->CalculateExpression();
    EXPECT_EQ(Clip.Calls, 0);
    ASSERT_EQ(Script.Questions.size(), 1u);
    EXPECT_EQ(Script.Questions[0].Text, "Calculation error: division by zero.");
    EXPECT_EQ(Doc->Caret.Par, 1);
    // The calculator's error position within the piece, 11, becomes the caret offset in paragraph
    // 1.
    EXPECT_EQ(Doc->Caret.Offset, 11);
}

TEST(CalculatorCommand, WithoutSelectionOffersDetection) {
    auto Doc = DocWithLines({"Total: 12 + 30 euros."});
    // Offset 9 is just behind the 12, inside the expression to be detected.
    Doc->MoveCaretTo(0, 9, 0, 0);
    {
        TMessageBoxScript Script({mrYes});
        Doc->CalculateExpression();
        ASSERT_EQ(Script.Questions.size(), 1u);
        EXPECT_EQ(Script.Questions[0].OptionalId, 34);
    }
    ASSERT_TRUE(Doc->HasSelection());
    // Detection takes in the currency word but leaves out "Total:" and the final full stop.
    EXPECT_EQ(Doc->GetRangeText(*Doc->Selection->GetRange(0)), "12 + 30 euros");

    auto Plain = DocWithLines({"no numbers here"});
    // Yes accepts the offer to detect, and OK closes the message that nothing was found.
    TMessageBoxScript Script({mrYes, mrOk});
    Plain->CalculateExpression();
    ASSERT_EQ(Script.Questions.size(), 2u);
    EXPECT_EQ(Script.Questions[1].Text,
              "Quenvale could not detect any calculable expression in this document.\rPlease, select the desired "
              "expression manually and try again.");

    // Refusing the offer leads to a different second message, which asks for a selection.
    TMessageBoxScript Refused({mrNo, mrOk});
    Plain->CalculateExpression();
    ASSERT_EQ(Refused.Questions.size(), 2u);
    EXPECT_EQ(Refused.Questions[1].Text, "The \"calculate expression\" operation can only be applied to a selection "
                                         "of text.\rMake a selection and try again.");
}

} // namespace
} // namespace qv
