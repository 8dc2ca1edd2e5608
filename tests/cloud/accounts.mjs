// Users, passwords, six-digit codes and tokens. Passwords are kept as scrypt hashes, refresh tokens
// as SHA-256 digests; access tokens live in memory only and so end with the process. Every token
// belongs to a session (a sign-in and the refreshes that follow it): a logout ends its session, a
// password change every other session of the account, a reset or a deletion all of them.
import { createHash, randomBytes, randomInt, randomUUID, scryptSync, timingSafeEqual } from "node:crypto";
import { RateWindow } from "./rateWindow.mjs";

const CODE_LIFETIME_MS = 15 * 60_000;
const CODE_TRIES = 5;
const REFRESH_LIFETIME_MS = 30 * 24 * 3_600_000;

export class ApiError extends Error {
  /** An answer with a problem-details body: `status` and the members `title`, `detail`, `code`, `errors`. */
  constructor(status, problem) {
    super(problem.detail ?? problem.title ?? `status ${status}`);
    this.status = status;
    this.problem = problem;
  }
}

const tooMany = (detail) => new ApiError(429, { title: "Too Many Requests", detail });
const invalidCode = () => new ApiError(400, { code: "invalid_code", detail: "El código no es válido o ya venció." });

const invalid = (errors) => new ApiError(400, { title: "One or more validation errors occurred.", errors });

export function normalEmail(value) {
  return typeof value === "string" ? value.trim().toLowerCase() : "";
}

/** The field errors of a new password, or none. */
export function passwordProblems(password) {
  if (typeof password !== "string" || password.length < 10) return ["La contraseña debe tener al menos 10 caracteres."];
  const missing = [];
  if (!/[A-Z]/.test(password)) missing.push("una mayúscula");
  if (!/[a-z]/.test(password)) missing.push("una minúscula");
  if (!/[0-9]/.test(password)) missing.push("un número");
  return missing.length ? [`La contraseña debe tener ${missing.join(", ")}.`] : [];
}

function hashPassword(password, salt = randomBytes(16).toString("hex")) {
  return { salt, hash: scryptSync(password, salt, 32).toString("hex") };
}

function passwordMatches(user, password) {
  if (typeof password !== "string") return false;
  const expected = Buffer.from(user.passwordHash, "hex");
  const given = scryptSync(password, user.salt, 32);
  return expected.length === given.length && timingSafeEqual(expected, given);
}

const digest = (token) => createHash("sha256").update(token).digest("hex");

/** The session of a stored refresh token; one stored before sessions were kept is a session of its own. */
const sessionOf = (key, entry) => entry.session ?? key;

export class Accounts {
  /**
   * `data` is the service's stored state (users, refreshTokens, codes); `save` writes it; `clock`
   * gives the time in ms; `onCode(email, purpose, code)` hands a new code to whoever reads it;
   * `onSessionsEnded(userId, ended)` is told whenever sessions of a user end (`ended(session)`
   * says which). `settings` holds the limits, read at each use.
   */
  constructor({ data, save, clock, onCode, settings, onSessionsEnded = () => {} }) {
    this.data = data;
    this.save = save;
    this.clock = clock;
    this.onCode = onCode;
    this.settings = settings;
    this.onSessionsEnded = onSessionsEnded;
    /** access token → { userId, session, expiresAt } */
    this.access = new Map();
    // Wrong passwords and codes are counted by where they come from: a guesser elsewhere never
    // locks the owner out of a right password or code. Passwords: by caller and address, and by
    // caller over every address, in the last minute. Codes: by caller over every address in the
    // code window; the guesses at one address are bounded by the codes it may be sent in the window
    // and the tries each code takes.
    this.loginFailures = new RateWindow(clock, () => 60_000);
    /** purpose and e-mail → codes asked for in the code window; purpose and caller → wrong codes */
    this.codesAsked = new RateWindow(clock, () => settings.codeWindowMs);
    this.codeFailures = new RateWindow(clock, () => settings.codeWindowMs);
    /** user id → every access and refresh token handed out, for the tests that look for them */
    this.issued = new Map();
  }

  userByEmail(email) {
    const wanted = normalEmail(email);
    return Object.values(this.data.users).find((user) => user.email === wanted);
  }

  publicUser(user) {
    return { id: user.id, email: user.email, displayName: user.displayName };
  }

  /**
   * Counts a code asked for the address (known or not, so that the answer tells nothing); past the
   * limit of the window, 429.
   */
  askCode(address, purpose) {
    const key = `${purpose}:${address}`;
    if (this.codesAsked.count(key) >= this.settings.codesPerWindow) {
      throw tooMany("Se pidieron demasiados códigos para este correo. Espera antes de pedir otro.");
    }
    this.codesAsked.add(key);
  }

  /** Makes a new code of the purpose for the user, in place of the last one, and hands it on. */
  sendCode(user, purpose) {
    const code = String(randomInt(0, 1_000_000)).padStart(6, "0");
    this.data.codes[`${user.id}:${purpose}`] = { code, expiresAt: this.clock() + CODE_LIFETIME_MS, tries: 0 };
    this.save();
    this.onCode(user.email, purpose, code);
  }

  /**
   * Checks a code of the address and uses it up. A wrong one counts against the code (the fifth
   * ends it) and against the address: past the limit of wrong codes in the window, every try is
   * answered 429 until the window has moved on, whatever code it brings.
   */
  takeCode(email, purpose, code, source) {
    const address = normalEmail(email);
    const failures = `${purpose}:${source}`;
    if (this.codeFailures.count(failures) >= this.settings.codeFailuresPerWindow) {
      throw tooMany("Demasiados códigos incorrectos. Espera antes de probar otro.");
    }
    const user = this.userByEmail(address);
    const key = user && `${user.id}:${purpose}`;
    const entry = key && this.data.codes[key];
    const given = typeof code === "string" || typeof code === "number" ? String(code).trim() : "";
    if (!entry || entry.expiresAt < this.clock() || entry.code !== given) {
      this.codeFailures.add(failures);
      if (entry) {
        entry.tries += 1;
        if (entry.tries >= CODE_TRIES) delete this.data.codes[key];
        this.save();
      }
      throw invalidCode();
    }
    delete this.data.codes[key];
    this.save();
    return user;
  }

  /** New tokens of the session given, or of a new one. */
  tokens(user, deviceName, session = randomUUID()) {
    const now = this.clock();
    const accessToken = randomBytes(24).toString("base64url");
    const refreshToken = randomBytes(32).toString("base64url");
    const accessExpiresAt = now + this.settings.accessLifetimeMs;
    this.access.set(accessToken, { userId: user.id, session, expiresAt: accessExpiresAt });
    this.data.refreshTokens[digest(refreshToken)] = {
      userId: user.id,
      session,
      deviceName: typeof deviceName === "string" ? deviceName : "",
      expiresAt: now + REFRESH_LIFETIME_MS,
    };
    this.save();
    const issued = this.issued.get(user.id) ?? { access: [], refresh: [] };
    issued.access.push(accessToken);
    issued.refresh.push(refreshToken);
    this.issued.set(user.id, issued);
    return {
      accessToken,
      accessExpiresAt: new Date(accessExpiresAt).toISOString(),
      refreshToken,
      user: this.publicUser(user),
    };
  }

  register({ email, password, displayName, acceptedTerms }) {
    const errors = {};
    const address = normalEmail(email);
    if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(address)) errors.email = ["El correo no es válido."];
    const weak = passwordProblems(password);
    if (weak.length) errors.password = weak;
    if (typeof acceptedTerms !== "string" || acceptedTerms === "") {
      errors.acceptedTerms = ["Debes aceptar los términos y condiciones."];
    }
    if (Object.keys(errors).length) throw invalid(errors);
    let user = this.userByEmail(address);
    if (user?.confirmed) {
      throw new ApiError(409, { code: "email_taken", detail: "Ya existe una cuenta con ese correo." });
    }
    this.askCode(address, "activation");
    if (!user) {
      user = { id: randomUUID(), email: address, confirmed: false, createdAt: new Date(this.clock()).toISOString() };
      this.data.users[user.id] = user;
    }
    Object.assign(user, renamePassword(hashPassword(password)));
    user.displayName = typeof displayName === "string" ? displayName.trim() : "";
    user.acceptedTerms = acceptedTerms;
    this.save();
    this.sendCode(user, "activation");
  }

  login({ email, password, deviceName }, source) {
    const address = normalEmail(email);
    const pair = `${source}|${address}`;
    const caller = `${source}|*`;
    if (
      this.loginFailures.count(pair) >= this.settings.loginAttempts ||
      this.loginFailures.count(caller) >= this.settings.loginAttempts * 4
    ) {
      throw tooMany("Demasiados intentos fallidos.");
    }
    const user = this.userByEmail(address);
    if (!user || !passwordMatches(user, password)) {
      this.loginFailures.add(pair);
      this.loginFailures.add(caller);
      throw new ApiError(401, { code: "invalid_credentials", detail: "Correo o contraseña incorrectos." });
    }
    this.loginFailures.clear(pair);
    if (!user.confirmed) {
      // Past the limit of codes no new one is made; the last one still serves.
      try {
        this.askCode(address, "activation");
        this.sendCode(user, "activation");
      } catch (error) {
        if (error?.status !== 429) throw error;
      }
      throw new ApiError(403, {
        code: "email_not_confirmed",
        detail: "Tu cuenta aún no está activada. Te enviamos un código a tu correo.",
      });
    }
    return this.tokens(user, deviceName);
  }

  verifyEmail({ email, code, deviceName }, source) {
    const user = this.takeCode(email, "activation", code, source);
    user.confirmed = true;
    this.save();
    return this.tokens(user, deviceName);
  }

  /** A new activation code for an account not yet active; silent for any other address. */
  resendCode({ email }) {
    this.askCode(normalEmail(email), "activation");
    const user = this.userByEmail(email);
    if (user && !user.confirmed) this.sendCode(user, "activation");
  }

  /** A reset code for an existing account; silent for an unknown address, so none is revealed. */
  forgotPassword({ email }) {
    this.askCode(normalEmail(email), "reset");
    const user = this.userByEmail(email);
    if (user) this.sendCode(user, "reset");
  }

  resetPassword({ email, code, newPassword }, source) {
    const weak = passwordProblems(newPassword);
    if (weak.length) throw invalid({ newPassword: weak });
    const user = this.takeCode(email, "reset", code, source);
    Object.assign(user, renamePassword(hashPassword(newPassword)));
    // The code came by mail, so the address is confirmed; every old session ends.
    user.confirmed = true;
    this.endSessions(user.id);
  }

  /** Hands out new tokens for a refresh token and retires it: a refresh token serves once. */
  refresh({ refreshToken }) {
    const key = typeof refreshToken === "string" ? digest(refreshToken) : "";
    const entry = this.data.refreshTokens[key];
    const user = entry && this.data.users[entry.userId];
    if (!entry || !user || entry.expiresAt < this.clock()) {
      if (entry) delete this.data.refreshTokens[key];
      throw new ApiError(401, { code: "invalid_token", detail: "La sesión no es válida." });
    }
    delete this.data.refreshTokens[key];
    return this.tokens(user, entry.deviceName, sessionOf(key, entry));
  }

  /** Ends the session of the refresh token: its access tokens stop working at once. */
  logout({ refreshToken }) {
    if (typeof refreshToken !== "string") return;
    const key = digest(refreshToken);
    const entry = this.data.refreshTokens[key];
    if (!entry) return;
    const session = sessionOf(key, entry);
    this.endSessions(entry.userId, (other) => other === session);
  }

  /** The user and session of a bearer token that is known and not expired, or none. */
  accessOf(token) {
    const entry = token ? this.access.get(token) : undefined;
    if (!entry) return undefined;
    const user = this.data.users[entry.userId];
    if (entry.expiresAt <= this.clock() || !user) {
      this.access.delete(token);
      return undefined;
    }
    return { user, session: entry.session };
  }

  /** Changes the password from the session given; every other session of the account ends. */
  changePassword(user, session, { currentPassword, newPassword }) {
    if (!passwordMatches(user, currentPassword)) {
      throw new ApiError(400, { code: "wrong_password", detail: "La contraseña actual no es correcta." });
    }
    const weak = passwordProblems(newPassword);
    if (weak.length) throw invalid({ newPassword: weak });
    Object.assign(user, renamePassword(hashPassword(newPassword)));
    this.save();
    this.endSessions(user.id, (other) => other !== session);
  }

  /** Checks the password, then forgets the user and every token of theirs. */
  deleteUser(user, { password }) {
    if (!passwordMatches(user, password)) {
      throw new ApiError(400, { code: "wrong_password", detail: "La contraseña no es correcta." });
    }
    this.endSessions(user.id);
    for (const key of Object.keys(this.data.codes)) if (key.startsWith(`${user.id}:`)) delete this.data.codes[key];
    delete this.data.users[user.id];
    this.save();
  }

  /** Ends the sessions of the user that `ended` names (all by default): their tokens stop working. */
  endSessions(userId, ended = () => true) {
    for (const [key, entry] of Object.entries(this.data.refreshTokens)) {
      if (entry.userId === userId && ended(sessionOf(key, entry))) delete this.data.refreshTokens[key];
    }
    for (const [token, entry] of this.access) if (entry.userId === userId && ended(entry.session)) this.access.delete(token);
    this.save();
    this.onSessionsEnded(userId, ended);
  }
}

function renamePassword({ salt, hash }) {
  return { salt, passwordHash: hash };
}
