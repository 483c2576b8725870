// The questions a DAISY Online service asks (answers of getQuestions): menus of choices, text
// or spoken inputs, and references to content lists. Texts stay as the service sent them
// (UTF-8); callers convert them for speech.
#pragma once

#include "internet/nodes/TextTriple.h"

#include <memory>
#include <string>
#include <vector>

// The input kinds an input question accepts, as the service names them.
enum DaisyInputType {
  eDaisyInputTextNumeric = 0,       // "TEXT_NUMERIC"
  eDaisyInputTextAlphanumeric = 1,  // "TEXT_ALPHANUMERIC"
  eDaisyInputAudio = 2,             // "AUDIO"
};

struct AnyQuestion {
  virtual ~AnyQuestion() = default;

  std::string id;  // the question id; empty for a content list reference
};

// A menu: each choice is (choice id, label text, label audio URI).
struct MultipleChoiceQuestion : AnyQuestion {
  std::vector<TextTriple> choices;
};

// A question answered by typing or speaking.
struct InputQuestion : AnyQuestion {
  std::string label;            // label text
  std::vector<int> inputTypes;  // DaisyInputType values in answer order; unknown types left out

  bool acceptsAudio() const;
};

// A pointer to a content list ("issued", "new_books" ...); `id` stays empty.
struct ContentListRef : AnyQuestion {
  std::string listId;
};

using DaisyQuestionList = std::vector<std::unique_ptr<AnyQuestion>>;
