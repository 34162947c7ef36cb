#pragma once

// The texts the simulated controller answers with.
//
//   read accepted:  "<02$RD" + one encoded word per register + check code + CR
//   write accepted: "<02$WD" + check code + CR
//   refused:        "<02!" + two-digit refusal code + check code + CR
//
// A refusal holds no "$", so the console treats it as a failed exchange. The check code covers
// every character before it, as in a request.

#include <string>
#include <string_view>

namespace kt70 {

/// Why a request was refused: the two digits of a refusal reply.
enum class Refusal {
    BadCheckCode = 1,   ///< "01": the check code does not match the characters before it
    Malformed = 2,      ///< "02": not shaped like a request (no final CR, too short, unknown
                        ///< prefix, an address that is not five digits, a read with data)
    ReversedRange = 3,  ///< "03": start register above end register
    NoSuchRegister = 4, ///< "04": a register beyond 9999
    DataLength = 5,     ///< "05": write data not four characters per register
    BadData = 6,        ///< "06": write data with a character that is not a hexadecimal digit
    Injected = 9,       ///< "09": refused on the simulator's command (fault "no-dollar")
};

/// "<02!" + the code's two digits + check code + CR.
std::string RefusalReply(Refusal why);

/// "<02$RD" + the encoded words (already encoded, back to back) + check code + CR.
std::string ReadReply(std::string_view encodedWords);

/// "<02$WD" + check code + CR.
std::string WriteReply();

} // namespace kt70
