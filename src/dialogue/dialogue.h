// The question-and-answer cycle of the calculator.
#pragma once

// Asks the six questions, prints the pixel scale and the limiting magnitude,
// and starts over until the answer to the continue question is n.
void run_dialogue();
