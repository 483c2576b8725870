// PLACEHOLDER until its owner fills it in.
#include "platform/board/nfc/cNfcControllerModel.h"

struct cNfcControllerModel::sState {};

cNfcControllerModel::cNfcControllerModel(cGpioModel&) : m_state(std::make_shared<sState>()) {}
cNfcControllerModel::~cNfcControllerModel() = default;
void cNfcControllerModel::presentTags(std::vector<sTag>) {}
void cNfcControllerModel::removeTags() {}
size_t cNfcControllerModel::tagCount() const { return 0; }
bool cNfcControllerModel::write(const uint8_t*, size_t) { return false; }
bool cNfcControllerModel::read(uint8_t*, size_t) { return false; }
