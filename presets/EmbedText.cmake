# Writes a C++ source that defines one function returning a file's text, so a program carries the
# file without looking for it at run time:
#
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<header that declares it>
#         -DFUNCTION=<qualified name> -P EmbedText.cmake
#
# The source is rewritten only when its text changes, so an unchanged file rebuilds nothing.
cmake_minimum_required(VERSION 3.22)

file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")

file(WRITE "${OUTPUT}.new"
"// Made by presets/EmbedText.cmake from ${INPUT}; do not edit.
#include \"${HEADER}\"

juce::String ${FUNCTION}()
{
    static const char text[] = {
    ${bytes}'\\0'
    };
    return juce::String::fromUTF8 (text, ${size});
}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
