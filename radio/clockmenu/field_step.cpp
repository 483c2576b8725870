/*
 * Moves a number along the multiples of a step and jumps to the opposite limit at either end.
 */
#include "radio/clockmenu/field_step.h"

int StepWithWrap(int value, int direction, int step, int minimum, int maximum)
{
  if (value % step != 0) {
    value -= value % step;
    // Down by five from 13: drops to 10, rises to 15, lands on 10.
    if (direction < 0) value += step;
  }
  value += direction * step;
  if (value > maximum) return minimum;
  if (value < minimum) return maximum;
  return value;
}
