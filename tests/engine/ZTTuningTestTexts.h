#pragma once

// Scale and keyboard-mapping texts shared by the tuning tests, each with what it means.

// Five notes in cents; the fourth line has words after its value, as Scala allows.
inline constexpr const char* centsScale = "! five.scl\r\n"
                         "!\r\n"
                         "Five notes in cents\r\n"
                         " 5\r\n"
                         "!\r\n"
                         " 200.0\r\n"
                         " 350.5\r\n"
                         "   ! a comment between the notes\r\n"
                         " 700.\r\n"
                         " 900.0 major sixth\r\n"
                         " 1200.0\r\n";

// Seven keys repeat over five degrees; keys 2 and 6 of the pattern are unmapped. Key 62 plays
// degree 0 and key 65 (degree 2, 350.5 cents) is tuned to 300 Hz.
inline constexpr const char* sevenKeyMapping = "! seven.kbm\n"
                              "7\n0\n127\n62\n65\n300.0\n5\n"
                              "! mapping\n"
                              "0\n1\nx\n2\n3\n4\nx\n";

inline constexpr const char* justScale = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

// White keys only: key 60 plays the 1/1, key 69 (degree 5, 5/3) is tuned to 440 Hz.
inline constexpr const char* whiteKeyMapping = "12\n0\n127\n60\n69\n440\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
