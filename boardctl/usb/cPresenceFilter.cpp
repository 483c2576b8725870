// The agreement rule.
#include "boardctl/usb/cPresenceFilter.h"

cPresenceFilter::eOutcome cPresenceFilter::feed(bool present)
{
  if (!m_baseline) {
    m_baseline = true;
    m_reported = present;
    m_last = present;
    m_agreement = 0;
    return eBaseline;
  }
  if (present == m_reported) {
    m_agreement = 0;
  } else if (present != m_last) {
    // The first differing reading already counts as 1: with m_needed 3, the third equal reading in
    // a row reports the change. A reading equal to m_reported starts over.
    m_agreement = 1;
  } else {
    ++m_agreement;
  }
  m_last = present;
  if (m_agreement < m_needed) return eNothing;
  m_reported = present;
  m_agreement = 0;
  return eChanged;
}
