// The request envelopes of the DAISY Online client: printf templates whose every "%s" takes
// a value already made safe by xml_escaped (app/text/xml_text.h), and the formatting that fills them.
#pragma once

#include <string>

namespace daisy_envelope {
extern const char kLogOn[];                     // user name, password
extern const char kLogOff[];
extern const char kGetServiceAttributes[];
extern const char kSetReadingSystemAttributes[];
extern const char kIssueContent[];              // content id
extern const char kReturnContent[];             // content id
extern const char kGetContentMetadata[];        // content id
extern const char kGetContentResources[];       // content id
extern const char kGetContentList[];            // list id, first item (%d), last item (%d)
extern const char kGetQuestionsValue[];         // question id, value
extern const char kGetQuestionsData[];          // question id, data
}  // namespace daisy_envelope

// The template filled printf-style; empty when memory runs out.
std::string formatEnvelope(const char* templateText, ...);
