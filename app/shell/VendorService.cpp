/*
 * Builds the pieces of each request to the vendor's service and reads its XML replies. Both query
 * builders start from the command path and append each value through PercentEncode.
 * ConfigureVendorRequest fills a connection's settings in one fixed order. VendorPageUrl takes the
 * host from the shared operator record and the port from the deployment settings. The version
 * helpers read entry 0 of the component version table, and the XML helpers walk an element's
 * children.
 */
#include "app/shell/VendorService.h"

#include <cstring>

#include "app/shell/Deployment.h"
#include "app/shell/UserRecord.h"
#include "foundation/Base64.h"
#include "foundation/CheckVersionUI.h"
#include "foundation/SslConnection.h"
#include "foundation/XMLFile.h"

namespace SkyvaneLib {

// A null text is encoded as "", so the parameter still appears, with an empty value, as in
// "&login=".
CStdString PercentEncode(const char* text) { return CStdString(percentEncode(text ? text : "").c_str()); }

CStdString AccountQueryObject(const char* code, const char* login, const char* passDigest, const char* version) {
  CStdString object(kVendorCommandPath);
  object += "?code=";
  object += PercentEncode(code);
  object += "&login=";
  object += PercentEncode(login);
  object += "&pass=";
  object += PercentEncode(passDigest);
  object += "&version=";
  object += PercentEncode(version);
  return object;
}

CStdString UpdateQueryObject(const char* code) {
  CStdString object(kVendorCommandPath);
  object += "?code=";
  object += PercentEncode(code);
  return object;
}

void ConfigureVendorRequest(CSslConnection& connection, const CStdString& object, const CStdString& server, int port) {
  connection.SetAgentName(kVendorAgentName);
  connection.SetCertStoreType(0);
  connection.SetObjectName(object);
  connection.SetOrganizationName(kVendorOrganisationUnit);
  connection.SetPortConnect(port);
  connection.SetServerName(server);
  connection.SetRequestID(0);
}

CStdString VendorPageUrl(const char* path) {
  const DeploymentSettings settings = Deployment();
  CStdString url("http://");
  url += UserRecord().m_sServer;
  if (settings.httpPort != 80) {
    CStdString port;
    port.Format(":%d", settings.httpPort);
    url += port;
  }
  url += path;
  return url;
}

CStdString ProgramVersionText() {
  CStdString text("0.0.0.0");
  if (const ParamsFileEx* entry = CheckVersionUI::GetVersionAt(0))
    text.Format("%d.%d.%d.%d", entry->wVersion[0], entry->wVersion[1], entry->wVersion[2], entry->wVersion[3]);
  return text;
}

CStdString ProgramBuildDate() {
  const ParamsFileEx* entry = CheckVersionUI::GetVersionAt(0);
  if (!entry) return CStdString();
  const char* blank = std::strchr(entry->szDate, ' ');
  // Length -1 keeps the whole text when it holds no blank; otherwise the length is the blank's
  // offset, so "1.2 x" gives "1.2".
  return CStdString(entry->szDate, blank ? static_cast<int>(blank - entry->szDate) : -1);
}

CXMLElement* ChildElement(CXMLElement* parent, const char* name) {
  if (!parent || !name) return nullptr;
  // Only element nodes can match, so a text child with the same spelling is skipped; the first
  // matching child wins.
  for (CXMLElement* child = parent->GetFirstChildXml(); child; child = parent->GetNextChild())
    if (child->GetElementType() == XML_ELEMENT && child->GetElementName() &&
        std::strcmp(child->GetElementName(), name) == 0)
      return child;
  return nullptr;
}

const char* ElementText(CXMLElement* element) {
  if (!element) return nullptr;
  for (CXMLElement* child = element->GetFirstChildXml(); child; child = element->GetNextChild())
    if (child->GetElementType() == XML_TEXT) return child->GetElementName();
  return nullptr;
}

}  // namespace SkyvaneLib
