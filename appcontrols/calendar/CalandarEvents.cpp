// The calendar's events: names attached to the shown days from the host's events document, and the event
// message posted to the vendor's service (on a worker's thread).
#include <cstdio>
#include <cstring>

#include "appcontrols/calendar/Calandar.h"
#include "foundation/SslConnection.h"
#include "foundation/TraceFunc.h"
#include "foundation/XMLFile.h"

namespace SkyvaneLib {

namespace {

const char* const kEventBody = "event=<?xml version=\"1.0\"?><evenement></evenement>";

// An element's text: its own value (an attribute), else the text it holds.
const char* ValueOf(CXMLElement* element) {
  if (element->GetValue() != nullptr) return element->GetValue();
  // Attributes come first; the text, when the element holds one, is its last child.
  CXMLElement* text = element->GetLastChild();
  return text != nullptr && text->GetElementType() == XML_TEXT && text->GetElementName() != nullptr
             ? text->GetElementName()
             : "";
}

// "year-month-day" at midnight; invalid unless the three numbers make a real day.
COleDateTime DayOfText(const char* text) {
  int year = 0, month = 0, day = 0;
  if (std::sscanf(text, "%d-%d-%d", &year, &month, &day) != 3) day = 0;
  COleDateTime date;
  date.SetDate(year, month, day);
  return date;
}

// Whether the service took the event: its answer's top element holds an "etat" of 1.
bool EventTaken(const CStdString& reply) {
  CXMLFile document;
  if (!document.LoadFromStream(reinterpret_cast<const unsigned char*>(reply.GetData()),
                               static_cast<unsigned long>(reply.GetLength())))
    return false;
  CXMLElement* top = document.GetRoot() != nullptr ? document.GetRoot()->GetFirstChildXml() : nullptr;
  while (top != nullptr && top->GetElementType() != XML_ELEMENT) top = document.GetRoot()->GetNextChild();
  CXMLElement* state = top != nullptr ? top->FindParam("etat") : nullptr;
  int value = 0;
  return state != nullptr && CSslConnection::ReadStateNumber(ValueOf(state), value) && value == 1;
}

}  // namespace

void CCalandarUI::SetEventXml(CXMLFile* pDocument) { m_pXmlEvents = pDocument; }

void CCalandarUI::SetServerDiffusion(CStdString& server) { m_sServer = server; }

void CCalandarUI::SetServerPort(int port) { m_nServerPort = port; }

void CCalandarUI::AttachEvents() {
  CXMLElement* root = m_pXmlEvents != nullptr ? m_pXmlEvents->GetRoot() : nullptr;
  if (root == nullptr) return;
  for (CXMLElement* group = root->GetFirstChildXml(); group != nullptr; group = root->GetNextChild()) {
    if (group->GetElementType() != XML_ELEMENT || strcmp(group->GetElementName(), "evenement") != 0) continue;
    for (CXMLElement* record = group->GetFirstChildXml(); record != nullptr; record = group->GetNextChild()) {
      CXMLElement* name = record->FindParam("nom_event");
      if (name == nullptr) continue;
      const CStdString text = ValueOf(name);
      // Each child of the record, the name included, may date the event once.
      for (CXMLElement* child = record->GetFirstChildXml(); child != nullptr; child = record->GetNextChild()) {
        CXMLElement* date = child->FindParam("date");
        if (date == nullptr) continue;
        const COleDateTime day = DayOfText(ValueOf(date));
        if (day.GetStatus() != COleDateTime::valid) continue;
        for (CCalendarCell& cell : m_aCells) {
          if (cell.date.GetStatus() != COleDateTime::valid || cell.date != day) continue;
          cell.names.push_back(text);
          cell.bHasEvents = true;
        }
      }
    }
  }
}

CCalandarUI::EventTarget CCalandarUI::GetEventTarget() const { return EventTarget{m_sServer, m_nServerPort}; }

bool CCalandarUI::SetEvent(const EventTarget& target, CSslConnection& connection) {
  UITraceFunc trace("CCalandarUI::SetEvent");
  connection.SetAgentName("Delvane Works");
  connection.SetCertStoreType(certStoreMY);
  connection.SetObjectName("/pro/external_cmd.php");
  connection.SetOrganizationName("3-D Secure Compliance TestFacility");
  connection.SetPortConnect(target.port);
  connection.SetServerName(target.server);
  connection.SetRequestID(0);
  if (!connection.ConnectToHttpsServer("POST")) {
    UITraceFunc::TraceLine("Error : ", connection.GetLastErrorString());
    return false;
  }
  if (!connection.SendHttpsRequest(kEventBody)) {
    UITraceFunc::TraceLine("Error : ", connection.GetLastErrorString());
    return false;
  }
  CStdString reply;
  const bool answered = connection.GetAnswer(reply);
  UITraceFunc::TraceLine("POST EVENT : ", reply);
  if (!answered) {
    UITraceFunc::TraceLine("Error : ", connection.GetLastErrorString());
    return false;
  }
  return EventTaken(reply);
}

}  // namespace SkyvaneLib
