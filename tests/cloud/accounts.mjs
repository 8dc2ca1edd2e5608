// Users, passwords, six-digit codes and tokens. Passwords are kept as scrypt hashes, refresh tokens
// as SHA-256 digests; access tokens live in memory only and so end with the process.
import { createHash, randomBytes, randomInt, randomUUID, scryptSync, timingSafeEqual } from "node:crypto";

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

export class Accounts {
  /**
   * `data` is the service's stored state (users, refreshTokens, codes); `save` writes it; `clock`
   * gives the time in ms; `onCode(email, purpose, code)` hands a new code to whoever reads it.
   */
  constructor({ data, save, clock, onCode, settings }) {
    this.data = data;
    this.save = save;
    this.clock = clock;
    this.onCode = onCode;
    this.settings = settings;
    /** access token → { userId, expiresAt } */
    this.access = new Map();
    /** e-mail → times of failed sign-ins in the last minute */
    this.failures = new Map();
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

  issueCode(user, purpose) {
    const code = String(randomInt(0, 1_000_000)).padStart(6, "0");
    this.data.codes[`${user.id}:${purpose}`] = { code, expiresAt: this.clock() + CODE_LIFETIME_MS, tries: 0 };
    this.save();
    this.onCode(user.email, purpose, code);
  }

  /** Checks a code and uses it up; a wrong one counts, and the fifth wrong one ends the code. */
  takeCode(user, purpose, code) {
    const key = `${user.id}:${purpose}`;
    const entry = this.data.codes[key];
    const fail = () => new ApiError(400, { code: "invalid_code", detail: "El código no es válido o ya venció." });
    if (!entry || entry.expiresAt < this.clock()) throw fail();
    if (entry.code !== String(code ?? "").trim()) {
      entry.tries += 1;
      if (entry.tries >= CODE_TRIES) delete this.data.codes[key];
      this.save();
      throw fail();
    }
    delete this.data.codes[key];
    this.save();
  }

  tokens(user, deviceName) {
    const now = this.clock();
    const accessToken = randomBytes(24).toString("base64url");
    const refreshToken = randomBytes(32).toString("base64url");
    const accessExpiresAt = now + this.settings.accessLifetimeMs;
    this.access.set(accessToken, { userId: user.id, expiresAt: accessExpiresAt });
    this.data.refreshTokens[digest(refreshToken)] = {
      userId: user.id,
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

  throttle(email) {
    const now = this.clock();
    const recent = (this.failures.get(email) ?? []).filter((time) => now - time < 60_000);
    this.failures.set(email, recent);
    if (recent.length >= this.settings.loginAttempts) {
      throw new ApiError(429, { title: "Too Many Requests", detail: "Demasiados intentos fallidos." });
    }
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
    if (!user) {
      user = { id: randomUUID(), email: address, confirmed: false, createdAt: new Date(this.clock()).toISOString() };
      this.data.users[user.id] = user;
    }
    Object.assign(user, renamePassword(hashPassword(password)));
    user.displayName = typeof displayName === "string" ? displayName.trim() : "";
    user.acceptedTerms = acceptedTerms;
    this.save();
    this.issueCode(user, "activation");
  }

  login({ email, password, deviceName }) {
    const address = normalEmail(email);
    this.throttle(address);
    const user = this.userByEmail(address);
    if (!user || !passwordMatches(user, password)) {
      this.failures.get(address).push(this.clock());
      throw new ApiError(401, { code: "invalid_credentials", detail: "Correo o contraseña incorrectos." });
    }
    this.failures.delete(address);
    if (!user.confirmed) {
      this.issueCode(user, "activation");
      throw new ApiError(403, {
        code: "email_not_confirmed",
        detail: "Tu cuenta aún no está activada. Te enviamos un código a tu correo.",
      });
    }
    return this.tokens(user, deviceName);
  }

  verifyEmail({ email, code, deviceName }) {
    const user = this.userByEmail(email);
    if (!user) throw new ApiError(400, { code: "invalid_code", detail: "El código no es válido o ya venció." });
    this.takeCode(user, "activation", code);
    user.confirmed = true;
    this.save();
    return this.tokens(user, deviceName);
  }

  /** A new activation code for an account not yet active; silent for any other address. */
  resendCode({ email }) {
    const user = this.userByEmail(email);
    if (user && !user.confirmed) this.issueCode(user, "activation");
  }

  /** A reset code for an existing account; silent for an unknown address, so none is revealed. */
  forgotPassword({ email }) {
    const user = this.userByEmail(email);
    if (user) this.issueCode(user, "reset");
  }

  resetPassword({ email, code, newPassword }) {
    const weak = passwordProblems(newPassword);
    if (weak.length) throw invalid({ newPassword: weak });
    const user = this.userByEmail(email);
    if (!user) throw new ApiError(400, { code: "invalid_code", detail: "El código no es válido o ya venció." });
    this.takeCode(user, "reset", code);
    Object.assign(user, renamePassword(hashPassword(newPassword)));
    // The code came by mail, so the address is confirmed; every old session ends.
    user.confirmed = true;
    this.revokeAll(user.id);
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
    return this.tokens(user, entry.deviceName);
  }

  logout({ refreshToken }) {
    if (typeof refreshToken !== "string") return;
    if (this.data.refreshTokens[digest(refreshToken)]) {
      delete this.data.refreshTokens[digest(refreshToken)];
      this.save();
    }
  }

  /** The user of a bearer token that is known and not expired, or none. */
  userOfAccess(token) {
    const entry = token ? this.access.get(token) : undefined;
    if (!entry) return undefined;
    if (entry.expiresAt <= this.clock()) {
      this.access.delete(token);
      return undefined;
    }
    return this.data.users[entry.userId];
  }

  changePassword(user, { currentPassword, newPassword }) {
    if (!passwordMatches(user, currentPassword)) {
      throw new ApiError(400, { code: "wrong_password", detail: "La contraseña actual no es correcta." });
    }
    const weak = passwordProblems(newPassword);
    if (weak.length) throw invalid({ newPassword: weak });
    Object.assign(user, renamePassword(hashPassword(newPassword)));
    this.save();
  }

  /** Checks the password, then forgets the user and every token of theirs. */
  deleteUser(user, { password }) {
    if (!passwordMatches(user, password)) {
      throw new ApiError(400, { code: "wrong_password", detail: "La contraseña no es correcta." });
    }
    this.revokeAll(user.id);
    for (const key of Object.keys(this.data.codes)) if (key.startsWith(`${user.id}:`)) delete this.data.codes[key];
    delete this.data.users[user.id];
    this.save();
  }

  revokeAll(userId) {
    for (const [key, entry] of Object.entries(this.data.refreshTokens)) {
      if (entry.userId === userId) delete this.data.refreshTokens[key];
    }
    for (const [token, entry] of this.access) if (entry.userId === userId) this.access.delete(token);
    this.save();
  }
}

function renamePassword({ salt, hash }) {
  return { salt, passwordHash: hash };
}
