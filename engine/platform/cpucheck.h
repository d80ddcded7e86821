// Start-up check that the processor has the instructions this build was compiled for. A build
// with BMI2 would otherwise die on an illegal instruction somewhere in the first table fill.
#pragma once

// The message to print when a processor with the given features cannot run this build, or
// nullptr when it can. A portable build runs everywhere.
[[nodiscard]] const char* MissingProcessorFeatures(bool AHasBmi2, bool AHasPopCount) noexcept;

// Prints the message and ends the process with exit code 1 when this processor lacks a feature
// the build needs. Runs by itself before any other code of the engine; calling it again is cheap.
void RequireProcessorFeatures() noexcept;
