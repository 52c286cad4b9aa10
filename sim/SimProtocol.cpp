/*
 * Turns one received line into one reply. A single pass looks for command letters; the handler for
 * a letter reads its argument at the shared position Pos, stores the result in the caller's
 * SimTiming and adds one echo, and the echoes are joined with '/' at the end. A handler stores
 * nothing until its argument has been accepted in full, so a bad argument leaves the earlier
 * setting in force. The parser lives for one line, while the timing state carries over from line
 * to line through the reference.
 */
#include "sim/SimProtocol.h"

#include <cctype>
#include <limits>
#include <vector>

namespace {

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}
bool IsLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// Good for one Run(): Pos and Parts are not reset. Line is only a view, so the caller's text must
// outlive the parser.
class Parser {
  public:
    Parser(std::string_view Line, SimTiming &Timing, bool IgnoreV)
        : Line(Line), Timing(Timing), IgnoreV(IgnoreV) {}

    // "S1=20 E1=x" gives "S1=20/E1=ERR": an error in one command does not stop those after it.
    std::string Run() {
        bool AnyCommand = false;
        while (Pos < Line.size()) {
            if (!AtCommand()) {
                ++Pos; // separator text of any kind between commands
                continue;
            }
            AnyCommand = true;
            const char Key = Line[Pos++];
            switch (Key) {
            case 'F':
                Frequency();
                break;
            case 'X':
                ExternalClock();
                break;
            case 'S':
            case 'E':
                Channel(Key);
                break;
            case 'O':
                Outputs();
                break;
            case 'V':
                if (!IgnoreV) Parts.emplace_back(SimIdentification);
                break;
            }
        }
        // An ignored V still counts as a command, so a line holding only V then gets an empty
        // reply and not "ERR".
        if (!AnyCommand) return Line.empty() ? std::string() : std::string("ERR");
        std::string Reply;
        for (const auto &P : Parts) {
            if (!Reply.empty()) Reply += '/';
            Reply += P;
        }
        return Reply;
    }

  private:
    // A command letter counts when it does not continue a word ("HELLO" holds no E or O).
    bool AtCommand() const {
        const char C = Line[Pos];
        // Only a letter in front blocks a command, so "F50X1" holds two commands, but in "VF50"
        // the F is passed over.
        if (Pos > 0 && IsLetter(Line[Pos - 1])) return false;
        switch (C) {
        case 'F':
        case 'X':
        case 'O':
        case 'V':
            return true;
        case 'S':
        case 'E':
            // Digits 5 to 9 pass here too, so that Channel() can answer "S7=ERR" instead of the
            // text being skipped as a separator.
            return Pos + 1 < Line.size() && IsDigit(Line[Pos + 1]);
        default:
            return false;
        }
    }

    void SkipArgumentGap() {
        while (Pos < Line.size() && (Line[Pos] == ' ' || Line[Pos] == '\t' || Line[Pos] == '='))
            ++Pos;
    }

    // After a bad argument, its remaining text up to the next '/' or blank is not a command.
    void SkipBadArgument() {
        while (Pos < Line.size() && Line[Pos] != '/' && Line[Pos] != ' ' && Line[Pos] != '\t')
            ++Pos;
    }

    // Pos may stand at the start of the argument or, for a number such as the 3 in "X3O00001",
    // just after it; skipping on from there keeps the O from being run as a command.
    void Error(const std::string &Key) {
        Parts.push_back(Key + "=ERR");
        SkipBadArgument();
    }

    // [+-]digits, within int32.
    std::optional<int32_t> Integer() {
        // Works on a copy of Pos, which moves only on success; on failure the caller's Error()
        // skips from the argument's start.
        size_t P = Pos;
        bool Negative = false;
        if (P < Line.size() && (Line[P] == '+' || Line[P] == '-')) Negative = Line[P++] == '-';
        if (P >= Line.size() || !IsDigit(Line[P])) return std::nullopt;
        int64_t Value = 0;
        bool TooBig = false;
        for (; P < Line.size() && IsDigit(Line[P]); ++P) {
            Value = Value * 10 + (Line[P] - '0');
            // The limit is one above the int32 maximum so that the digits of -2147483648 get
            // through. Starting again from 0 keeps Value from overflowing however many digits
            // follow, and TooBig remembers the failure.
            if (Value > int64_t{std::numeric_limits<int32_t>::max()} + 1) TooBig = true, Value = 0;
        }
        if (Negative) Value = -Value;
        if (TooBig || Value > std::numeric_limits<int32_t>::max() ||
            Value < std::numeric_limits<int32_t>::min())
            return std::nullopt;
        Pos = P;
        return static_cast<int32_t>(Value);
    }

    // Reads the number in integers, without floating-point rounding: "59.94" gives Whole 59 and
    // Milli 94, padded to 940, so 59940 mHz.
    void Frequency() {
        SkipArgumentGap();
        size_t P = Pos;
        bool Negative = false;
        if (P < Line.size() && (Line[P] == '+' || Line[P] == '-')) Negative = Line[P++] == '-';
        int64_t Whole = 0, Milli = 0;
        int Digits = 0, FractionDigits = 0;
        bool Fraction = false, TooBig = false;
        for (; P < Line.size() && IsDigit(Line[P]); ++P, ++Digits) {
            Whole = Whole * 10 + (Line[P] - '0');
            // This bound only keeps the int64 arithmetic from overflowing; the int32 check below
            // sets the real limit, 2147483.647 Hz.
            if (Whole > 10'000'000) TooBig = true, Whole = 0;
        }
        if (P < Line.size() && Line[P] == '.') {
            Fraction = true;
            for (++P; P < Line.size() && IsDigit(Line[P]); ++P, ++Digits) {
                // The controller works in mHz: further digits are not taken into account.
                if (FractionDigits < 3) Milli = Milli * 10 + (Line[P] - '0');
                ++FractionDigits;
            }
        }
        // Brings a short fraction to three digits: ".5" has Milli 5, which becomes 500.
        for (int I = FractionDigits; I < 3; ++I)
            Milli *= 10;
        int64_t Value = Whole * 1000 + Milli;
        if (Negative) Value = -Value;
        // Digits counts both sides of the point, so "5." and ".5" are accepted while "." or a lone
        // sign is not.
        if (Digits == 0 || TooBig || Value > std::numeric_limits<int32_t>::max() ||
            Value < std::numeric_limits<int32_t>::min())
            return Error("F");
        Pos = P;
        // Echo the value as understood: whole Hz, or with two decimals (three when needed).
        const int64_t Abs = Value < 0 ? -Value : Value;
        // The sign comes from the value and not from the text, so "-0" is echoed as "0".
        std::string Text = Value < 0 ? "-" : "";
        if (!Fraction) {
            Text += std::to_string(Abs / 1000);
        } else {
            Text += std::to_string(Abs / 1000) + '.';
            const int64_t M = Abs % 1000;
            // Adding 1000 and dropping the first digit keeps leading zeros: 5 becomes "005". A
            // last digit of 0 is then cut, so 940 gives "94" and "655." is echoed as "655.00".
            const std::string Three = std::to_string(1000 + M).substr(1);
            Text += M % 10 == 0 ? Three.substr(0, 2) : Three;
        }
        Timing.FrequencyMilliHz = static_cast<int32_t>(Value);
        Timing.FrequencyText = Text;
        Timing.External = false;
        Parts.push_back("F=" + Text);
    }

    void ExternalClock() {
        SkipArgumentGap();
        const auto Value = Integer();
        if (!Value || !(*Value == 1 || *Value == 2 || *Value == 4 || *Value == -1 || *Value == -2 ||
                        *Value == -4))
            return Error("X");
        Timing.ExtDivider = *Value;
        Timing.External = true;
        Parts.push_back("X=" + std::to_string(*Value));
    }

    void Channel(char Key) {
        // AtCommand() has already checked that a digit stands here, so the index is in range.
        const char Digit = Line[Pos++];
        const std::string Name = std::string(1, Key) + Digit;
        SkipArgumentGap();
        const int Ch = Digit - '0';
        const auto Value = Integer();
        if (Ch > 4 || !Value) return Error(Name);
        (Key == 'S' ? Timing.Start : Timing.End)[static_cast<size_t>(Ch)] = *Value;
        Parts.push_back(Name + "=" + std::to_string(*Value));
    }

    void Outputs() {
        SkipArgumentGap();
        size_t P = Pos;
        while (P < Line.size() && P - Pos < 5 && (Line[P] == '0' || Line[P] == '1'))
            ++P;
        // Exactly five digits of 0 or 1 are needed; a sixth digit of any value makes the whole
        // argument bad.
        if (P - Pos != 5 || (P < Line.size() && IsDigit(Line[P]))) return Error("O");
        Timing.OutputMask = std::string(Line.substr(Pos, 5));
        Pos = P;
        Parts.push_back("O=" + Timing.OutputMask);
    }

    std::string_view Line;
    SimTiming &Timing;
    bool IgnoreV;
    size_t Pos = 0;
    std::vector<std::string> Parts;
};

} // namespace

std::string SimReply(std::string_view Line, SimTiming &Timing, bool IgnoreV) {
    return Parser(Line, Timing, IgnoreV).Run();
}

std::string SimCorruptReply(std::string Reply) {
    const size_t Eq = Reply.find('=');
    // Starting at '=' spares the digit in a key: "S1=20" becomes "S1=30".
    size_t D = Reply.find_first_of("0123456789", Eq == std::string::npos ? 0 : Eq);
    // With no digit after '=', the search starts over from the front, so "S1=ERR" becomes
    // "S2=ERR".
    if (D == std::string::npos) D = Reply.find_first_of("0123456789");
    if (D == std::string::npos) return Reply + "#";
    Reply[D] = static_cast<char>('0' + (Reply[D] - '0' + 1) % 10);
    return Reply;
}
