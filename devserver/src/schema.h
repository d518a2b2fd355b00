#pragma once

class Db;

// Creates the tables and indexes when they are missing; safe on every start.
void create_schema(Db& db);
