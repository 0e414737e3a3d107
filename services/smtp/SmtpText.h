// Pieces of the SMTP exchange that need no connection: reply scanning, keyword offers and login answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when an EHLO reply offers the keyword: found without regard to case, directly after a space, "-" or "="
// (never at the very start of the reply) and directly followed by a space, "=" or CR LF.
bool SmtpReplyOffers(std::string_view reply, std::string_view keyword);

// The code of the final line of a collected reply (a CR LF ended line of three digits alone or followed by a
// space), or -1 while the reply is not complete. Lines with "-" as fourth character continue the reply.
int SmtpFinalReplyCode(std::string_view collected);

// CRAM-MD5 answer before base64: the login, a space and the hexadecimal HMAC-MD5 of the challenge.
std::string CramMd5Answer(std::string_view login, std::string_view password, std::string_view challenge);

// DIGEST-MD5 answer before base64 for a decoded challenge; empty when the challenge has no complete nonce or a
// realm without its closing quote.
std::optional<std::string> DigestMd5Answer(std::string_view login, std::string_view password,
                                           std::string_view challenge, std::string_view cnonce,
                                           std::string_view digestUri);

// True when a header value could start a new header line or SMTP command.
bool SmtpHasLineBreak(std::string_view value);

// One body line as it goes inside DATA: every line break (CR LF, bare LF or bare CR) becomes CR LF, every line
// that begins with "." gets a second one so that it cannot end the data early, and CR LF ends the whole.
std::string SmtpDataLine(std::string_view line);
