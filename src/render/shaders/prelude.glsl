#version 410 core
// Every program starts with this file: the language version (and, where the
// language asks for one, the default precision) is chosen here alone. The
// browser build embeds prelude-es.glsl under this name instead.
