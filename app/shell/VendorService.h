// What the program fixes of the vendor's web service: the request settings every HTTPS exchange shares, the
// request objects of the account and update queries, the page and download addresses, and reading its XML
// replies.
#pragma once

#include "foundation/StdString.h"

namespace SkyvaneLib {

class CSslConnection;
class CXMLElement;

constexpr const char* kVendorAgentName = "Delvane Works";
constexpr const char* kVendorOrganisationUnit = "3-D Secure Compliance TestFacility";
constexpr const char* kVendorCommandPath = "/pro/external_cmd.php";

// Every byte outside the unreserved set (letters, digits, "-", ".", "_", "~") as "%XX", so a value holding "&"
// or "=" stays one value.
CStdString PercentEncode(const char* text);

// "/pro/external_cmd.php?code=...&login=...&pass=...&version=..." (each value percent-encoded).
CStdString AccountQueryObject(const char* code, const char* login, const char* passDigest, const char* version);
// "/pro/external_cmd.php?code=...".
CStdString UpdateQueryObject(const char* code);

// The settings of one request to the service, in the order the service expects them set: agent name, store
// type 0, the request object, the organisation unit, the port, the server, request identifier 0.
void ConfigureVendorRequest(CSslConnection& connection, const CStdString& object, const CStdString& server, int port);

// "http://" + the vendor host (and ":port" when it is not 80) + path: the pages opened in the browser and the
// installer download.
CStdString VendorPageUrl(const char* path);

// "%d.%d.%d.%d" of the running program's version (entry 0 of the component version table); "0.0.0.0" when the
// table is empty.
CStdString ProgramVersionText();
// The running program's date text up to its first blank; empty when the table is empty.
CStdString ProgramBuildDate();

// The child element of that name (elements only, never a text); null when none.
CXMLElement* ChildElement(CXMLElement* parent, const char* name);
// The text an element holds (its first text child); null when it holds none.
const char* ElementText(CXMLElement* element);

}  // namespace SkyvaneLib
