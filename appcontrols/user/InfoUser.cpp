/*
 * Creates the operator record with two new XML documents, and clears its fields and deletes both
 * documents when destroyed.
 */
#include "appcontrols/user/InfoUser.h"

#include "foundation/XMLFile.h"

namespace SkyvaneLib {

CInfoUser::CInfoUser() : m_pXmlLogin(new CXMLFile), m_pXmlEvents(new CXMLFile) {}

CInfoUser::~CInfoUser() {
  m_hWnd = nullptr;
  m_bLogged = false;
  m_sServer.Empty();
  m_sSocial.Empty();
  delete m_pXmlLogin;
  delete m_pXmlEvents;
}

}  // namespace SkyvaneLib
