// The grammatical gender of a counted noun, as the spoken-number functions take it.
#pragma once

enum eGender { eGenderMasculine = 0, eGenderFeminine = 1, eGenderNeuter = 2 };
