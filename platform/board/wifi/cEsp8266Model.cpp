// PLACEHOLDER until its owner fills it in.
#include "platform/board/wifi/cEsp8266Model.h"

struct cEsp8266Model::sState {};

cEsp8266Model::cEsp8266Model(cGpioModel&, int) : m_state(std::make_shared<sState>()) {}
cEsp8266Model::~cEsp8266Model() = default;
void cEsp8266Model::setNetworks(std::vector<sNetwork>) {}
void cEsp8266Model::showNetwork(const sNetwork&) {}
bool cEsp8266Model::hideNetwork(const std::string&) { return false; }
bool cEsp8266Model::setRssi(const std::string&, int) { return false; }
bool cEsp8266Model::setKey(const std::string&, const std::string&) { return false; }
std::vector<cEsp8266Model::sNetwork> cEsp8266Model::networks() const { return {}; }
void cEsp8266Model::setJoin(eJoin) {}
void cEsp8266Model::setAddress(const std::string&, const std::string&) {}
void cEsp8266Model::setWpsAnswer(std::optional<sWpsAnswer>) {}
void cEsp8266Model::setFirmwareVersion(uint32_t) {}
void cEsp8266Model::setFault(eFault, bool) {}
void cEsp8266Model::setTimings(const sTimings&) {}
void cEsp8266Model::setFlashActive(bool) {}
bool cEsp8266Model::powered() const { return false; }
bool cEsp8266Model::driverPresent() const { return false; }
bool cEsp8266Model::runtimeReady() const { return false; }
uint32_t cEsp8266Model::mode() const { return 0; }
bool cEsp8266Model::flashActive() const { return false; }
uint32_t cEsp8266Model::firmwareVersion() const { return 0; }
std::string cEsp8266Model::associatedSsid() const { return {}; }
std::vector<DWORD> cEsp8266Model::codes() const { return {}; }
unsigned cEsp8266Model::flashRuns() const { return 0; }
unsigned cEsp8266Model::flashSuccesses() const { return 0; }
