#pragma once

// Prepares Qt WebEngine for a test program: linked into every test program
// that shows web pages (the zarn_test_webengine object library), it tells
// the sanitizers about the engine and sets it up before the application
// object exists.

// True once the engine was prepared (before main).
bool WebEngineTestPrepared();
