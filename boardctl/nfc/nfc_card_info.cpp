// The log of an activated tag: its protocol, then its technology's parameters.
#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/Cnfc.h"

#include <algorithm>

namespace {

// Turns the record of an activated tag into debug log lines: first the protocol, then the fields
// of the technology held in the low four bits of ModeTech. Byte strings go through one hex dump
// helper. Info is laid out differently for each technology, so an offset from one case must not be
// used in another.
void dump(const uint8_t* bytes, size_t count, const char* label)
{
  log_hexdump(GetLogger(), LOG_LEVEL_DEBUG, LOG_PREFIX_NFC, bytes, count, label);
}

} // namespace

void nfc_PrintCardInfo(const NxpNci_RfIntf& record)
{
  const int level = LOG_LEVEL_DEBUG;
  // The protocol number is printed as the tag type, so a Protocol of 2 logs as T2T.
  if (record.Protocol >= PROT_T1T && record.Protocol <= PROT_ISODEP) {
    BLOG(level, LOG_PREFIX_NFC, "POLL MODE: Remote T%dT card activated", record.Protocol);
  } else if (record.Protocol == PROT_T5T) {
    BLOG(level, LOG_PREFIX_NFC, "POLL MODE: Remote T5T card activated");
  } else if (record.Protocol == PROT_MIFARE) {
    BLOG(level, LOG_PREFIX_NFC, "POLL MODE: Remote MIFARE card activated");
  } else {
    BLOG(level, LOG_PREFIX_NFC, "POLL MODE: Undetermined target %u", static_cast<unsigned>(record.Protocol));
  }
  const uint8_t* info = record.Info;
  switch (record.ModeTech & 0x0F) {
  case TECH_PASSIVE_NFCA:
    BLOG(level, LOG_PREFIX_NFC, "NFC:tSENS_RES = 0x%.2x 0x%.2x", info[NFCA_SENS_RES], info[NFCA_SENS_RES + 1]);
    // The length byte is capped so that the dump stays inside the ID field.
    dump(info + NFCA_NFCID, std::min<size_t>(info[NFCA_NFCID_LEN], NFCA_NFCID_MAX), "\tNFCID = ");
    if (info[NFCA_SEL_RES_LEN] != 0) BLOG(level, LOG_PREFIX_NFC, "NFC:\tSEL_RES = 0x%.2x", info[NFCA_SEL_RES]);
    break;
  case TECH_PASSIVE_NFCB:
    if (info[NFCB_SENSB_RES_LEN] != 0) {
      // Capped at what is left of Info behind the offset.
      dump(info + NFCB_SENSB_RES, std::min<size_t>(info[NFCB_SENSB_RES_LEN], sizeof record.Info - NFCB_SENSB_RES),
           "\tSENS_RES = ");
    }
    break;
  case TECH_PASSIVE_NFCF:
    // Every value other than 1 is logged as 424.
    BLOG(level, LOG_PREFIX_NFC, "NFC:\tBitrate = %s", info[NFCF_BITRATE] == 1 ? "212" : "424");
    dump(info + NFCF_SENSF_RES, std::min<size_t>(info[NFCF_SENSF_RES_LEN], sizeof record.Info - NFCF_SENSF_RES),
         "\tSENS_RES = ");
    break;
  case TECH_PASSIVE_15693:
    dump(info + NFCV_ID, 8, "\tID = ");
    BLOG(level, LOG_PREFIX_NFC, "NFC:\tAFI = 0x%.2x", info[NFCV_AFI]);
    BLOG(level, LOG_PREFIX_NFC, "NFC:\tDSFID = 0x%.2x", info[NFCV_DSFID]);
    break;
  default:
    break;
  }
}
