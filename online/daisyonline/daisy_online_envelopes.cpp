/*
 * Builds the SOAP text of the requests sent to a DAISY Online service. Each template is one
 * operation's element set between a shared head and tail, joined into a single literal when the
 * program is compiled. formatEnvelope expands a template with its values into a buffer that grows
 * until the text fits. The values must come in the number, order and type of the placeholders,
 * because nothing checks them at run time.
 */
#include "online/daisyonline/daisy_online_envelopes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// A macro rather than a constant, since only literals can be joined with their neighbours. The
// Body binds the "do" prefix for whatever stands inside it. A percent sign added here would have
// to be doubled, as the head is part of every format string.
#define DAISY_ENVELOPE_HEAD                                                                                    \
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                                               \
  "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"                        \
  "<SOAP-ENV:Header/>\n"                                                                                       \
  "<SOAP-ENV:Body xmlns:do=\"http://www.daisy.org/ns/daisy-online/\">\n"
#define DAISY_ENVELOPE_TAIL \
  "\n</SOAP-ENV:Body>\n"    \
  "</SOAP-ENV:Envelope>\n"

namespace daisy_envelope {

const char kLogOn[] = DAISY_ENVELOPE_HEAD
    "<do:logOn><do:username>%s</do:username><do:password>%s</do:password></do:logOn>" DAISY_ENVELOPE_TAIL;

const char kLogOff[] = DAISY_ENVELOPE_HEAD "<do:logOff/>" DAISY_ENVELOPE_TAIL;

const char kGetServiceAttributes[] = DAISY_ENVELOPE_HEAD "<do:getServiceAttributes/>" DAISY_ENVELOPE_TAIL;

// Fixed text without placeholders: the values here are the same for each session. The empty
// supportedContentProtectionFormats element declares no protection format at all.
const char kSetReadingSystemAttributes[] = DAISY_ENVELOPE_HEAD
    "<do:setReadingSystemAttributes>\n"
    "<do:readingSystemAttributes>\n"
    "<do:manufacturer>Quorvane Ltd.</do:manufacturer>\n"
    "<do:model>VORUZ Izidud Odidir</do:model>\n"
    "<do:version>1.0</do:version>\n"
    "<do:config>\n"
    "<do:supportsMultipleSelections>false</do:supportsMultipleSelections>\n"
    "<do:preferredUILanguage>en</do:preferredUILanguage>\n"
    "<do:supportedContentFormats>\n"
    "<do:contentFormat>ANSI/NISO Z39.86-2002</do:contentFormat>\n"
    "<do:contentFormat>ANSI/NISO Z39.86-2005</do:contentFormat>\n"
    "<do:contentFormat>DAISY 2.0</do:contentFormat>\n"
    "<do:contentFormat>Daisy 2.02</do:contentFormat>\n"
    "</do:supportedContentFormats>\n"
    "<do:supportedContentProtectionFormats/>\n"
    "<do:supportedMimeTypes>\n"
    "<do:mimeType type=\"audio/mpeg\"/>\n"
    "<do:mimeType type=\"application/smil\"/>\n"
    "<do:mimeType type=\"text/plain\"/>\n"
    "<do:mimeType type=\"text/xml\"/>\n"
    "<do:mimeType type=\"text/html\"/>\n"
    "</do:supportedMimeTypes>\n"
    "<do:supportedInputTypes>\n"
    "<do:input type=\"TEXT_ALPHANUMERIC\"/>\n"
    "<do:input type=\"AUDIO\"/>\n"
    "</do:supportedInputTypes>\n"
    "<do:requiresAudioLabels>false</do:requiresAudioLabels>\n"
    "</do:config>\n"
    "</do:readingSystemAttributes>\n"
    "</do:setReadingSystemAttributes>" DAISY_ENVELOPE_TAIL;

const char kIssueContent[] =
    DAISY_ENVELOPE_HEAD "<do:issueContent><do:contentID>%s</do:contentID></do:issueContent>" DAISY_ENVELOPE_TAIL;

const char kReturnContent[] =
    DAISY_ENVELOPE_HEAD "<do:returnContent><do:contentID>%s</do:contentID></do:returnContent>" DAISY_ENVELOPE_TAIL;

const char kGetContentMetadata[] = DAISY_ENVELOPE_HEAD
    "<do:getContentMetadata><do:contentID>%s</do:contentID></do:getContentMetadata>" DAISY_ENVELOPE_TAIL;

const char kGetContentResources[] = DAISY_ENVELOPE_HEAD
    "<do:getContentResources><do:contentID>%s</do:contentID></do:getContentResources>" DAISY_ENVELOPE_TAIL;

// The bounds are signed because DAISY Online takes -1 as the last item to mean the end of the
// list, as the shelf synchronisation asks.
const char kGetContentList[] = DAISY_ENVELOPE_HEAD
    "<do:getContentList><do:id>%s</do:id><do:firstItem>%d</do:firstItem><do:lastItem>%d</do:lastItem>"
    "</do:getContentList>" DAISY_ENVELOPE_TAIL;

// Both values stand inside attributes, so a raw double quote would end them early, not only "<" or
// "&".
const char kGetQuestionsValue[] = DAISY_ENVELOPE_HEAD
    "<do:getQuestions xmlns=\"http://www.daisy.org/ns/daisy-online/\">\n"
    "<do:userResponses>\n"
    "<do:userResponse questionID=\"%s\" value=\"%s\"/>\n"
    "</do:userResponses>\n"
    "</do:getQuestions>" DAISY_ENVELOPE_TAIL;

const char kGetQuestionsData[] = DAISY_ENVELOPE_HEAD
    "<do:getQuestions xmlns=\"http://www.daisy.org/ns/daisy-online/\">\n"
    "<do:userResponses>\n"
    "<do:userResponse questionID=\"%s\"><do:data>%s</do:data></do:userResponse>\n"
    "</do:userResponses>\n"
    "</do:getQuestions>" DAISY_ENVELOPE_TAIL;

}  // namespace daisy_envelope

std::string formatEnvelope(const char* templateText, ...)
{
  // A first guess only: the template's own length, without the values.
  size_t size = std::strlen(templateText) + 1;
  for (;;) {
    std::vector<char> buffer;
    try {
      buffer.resize(size);
    } catch (const std::bad_alloc&) {
      return std::string();
    }
    // vsnprintf uses up the argument list, so each attempt must start it afresh.
    va_list args;
    va_start(args, templateText);
    const int written = std::vsnprintf(buffer.data(), size, templateText, args);
    va_end(args);
    if (written < 0) return std::string();
    // vsnprintf returns the length the whole text needs, without its terminator. With a size of
    // 300, a result of 299 fits, while 300 means the last character was cut off and the buffer
    // doubles to 600.
    if (static_cast<size_t>(written) < size) return std::string(buffer.data(), static_cast<size_t>(written));
    size *= 2;
  }
}
