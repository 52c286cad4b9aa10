#pragma once
// Comparing the controller's echo line with the command line it answers.
// Standard library only; lines are byte strings of any length.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Strips bytes up to 0x20 (blanks and control bytes, CR included) from both ends.
std::string TrimControl(std::string_view text);

// The parts of a sent line, cut at every '/' and ' '. Runs of separators count as one and no
// part is empty. Parts are returned as cut, not trimmed.
std::vector<std::string> SplitSentLine(std::string_view line);

// The parts of a reply line: the first part ends at '=' or '/' (the controller writes "KEY=value",
// and a key may hold a blank), the later ones at '=', '/' or ' '. Runs of separators count as
// one and no part is empty. Parts are returned as cut, not trimmed.
std::vector<std::string> SplitReplyLine(std::string_view line);

// The longest leading decimal number of a text (optional sign, digits, point, exponent), 0 when
// the text does not begin with one. Independent of the C locale. A number beyond the range of
// double reads as an infinity of its sign, one too small to represent as 0.
double ReadLeadingNumber(std::string_view text);

struct EchoResult {
    bool Match;
    // The trimmed parts of the first pair that did not match; empty when the lines match.
    std::string SentPart;
    std::string ReplyPart;
    // How many pairs matched before the comparison ended.
    int MatchedParts = 0;
};

// Compares the parts of `sent` and `reply` pairwise after trimming each with TrimControl. A pair
// is compared as text (the reply part must begin with the sent part) except right after a matched
// sent part that begins with 'F': then both are read with ReadLeadingNumber and must be equal.
// A sent part with no reply part of its position is compared with nothing: a mismatch against an
// empty reply part, unless the sent part itself is empty after trimming (a lone delimiter byte),
// which is nothing to compare.
EchoResult CompareEcho(std::string_view sent, std::string_view reply);

// Takes the sent line that a reply answers out of `pending` (oldest first): the oldest entry,
// and while entries remain and the entry taken has fewer than 2 characters (a bare delimiter)
// the next one instead. Returns the last entry taken; "" when `pending` is empty.
std::string TakePendingCommand(std::deque<std::string> &pending);
