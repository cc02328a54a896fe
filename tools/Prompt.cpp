#include "Prompt.h"

#include "Terminal.h"

#include <cctype>
#include <cstdio>

bool canAskUser() {
    // A line is read from the console with the standard library everywhere.
    return isTerminal(stdin) && isTerminal(stderr);
}

bool userAgrees(const std::string& question) {
    std::fputs(question.c_str(), stderr);
    std::fflush(stderr);
    std::string answer;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        if (!std::isspace(c))
            answer.push_back(char(std::tolower(c)));
    if (std::feof(stdin))
        std::fputc('\n', stderr); // the end of input left the cursor after the question
    return answer == "y" || answer == "yes";
}
